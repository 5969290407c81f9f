// The byte-level decoders of compressed DICOM pixel data: lossless JPEG with
// Huffman coding (the process DICOM names 1.2.840.10008.1.2.4.57 and .70) and
// the PackBits-type segments of DICOM RLE.
#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/dicom/dicom.h"
#include "imaging/container/ixvcl.h"

namespace {

// One Huffman table, filled by BuildTable and read by DecodeSymbol. Codes of up to 8 bits are
// found by one look-up, longer ones by comparing with the largest code of each length.
struct THuffTable {
  bool Defined = false;
  // Fast path: the next 8 bits give the symbol and its code length (0: longer code).
  std::uint8_t FastSym[256] = {};
  std::uint8_t FastLen[256] = {};
  // Canonical decoding of longer codes.
  std::int32_t MaxCode[18] = {};
  // Added to a code of this length, it gives the code's place in Symbols.
  std::int32_t ValOffset[18] = {};
  // Room for the 17 difference categories 0..16; the segment parser refuses tables with more
  // symbols.
  std::uint8_t Symbols[17] = {};
  int Count = 0;
  int MaxLen = 0;
  // Returned by DecodeSymbol for bits that match no code; 0 when the table is empty.
  std::uint8_t LastSymbol = 0;
};

// Assigns the canonical codes: symbols come ordered by code length, the code counts up within a
// length and doubles on the way to the next. One code of 2 bits and two of 3 bits give 00, 010 and
// 011; for length 3 ValOffset is 1 - 2 = -1, so code 2 finds Symbols[1]. Total must equal the sum
// of Counts and be at most 17. After false the table is only partly filled and must not be used.
bool BuildTable(THuffTable& T, const std::uint8_t Counts[16], const std::uint8_t* Syms, int Total) {
  T = THuffTable{};
  T.Defined = true;
  T.Count = Total;
  std::memcpy(T.Symbols, Syms, std::size_t(Total));
  T.LastSymbol = Total > 0 ? Syms[Total - 1] : 0;
  int code = 0, k = 0;
  for (int len = 1; len <= 16; ++len) {
    const int n = Counts[len - 1];
    if (n) {
      T.ValOffset[len] = k - code;
      for (int i = 0; i < n; ++i, ++k, ++code) {
        // More codes of a length than that length holds: no prefix code.
        if (code >= (1 << len)) return false;
        if (len <= 8) {
          const int shift = 8 - len;
          // Every 8-bit pattern that begins with the code gets its entry: the 3-bit code 010 fills
          // 64..95.
          for (int f = code << shift; f < ((code + 1) << shift); ++f) {
            T.FastSym[f] = Syms[k];
            T.FastLen[f] = std::uint8_t(len);
          }
        }
      }
      T.MaxCode[len] = code - 1;
      T.MaxLen = len;
    } else {
      // No code is below 0, so a length without codes cannot match in DecodeSymbol.
      T.MaxCode[len] = -1;
    }
    code <<= 1;
  }
  T.MaxCode[17] = 0x7FFFFFFF;
  return true;
}

/// Entropy-coded bits with the 0xFF 0x00 stuffing removed on the fly; a marker
/// ends the data (zeros follow, counted so that running past it fails).
class TBitReader {
 public:
  TBitReader(const std::uint8_t* P, const std::uint8_t* End) : fP(P), fEnd(End) {}
  // Shows the next 16 bits without taking them, which is enough for the longest Huffman code.
  std::uint32_t Peek16() {
    if (fN < 16) Fill();
    return std::uint32_t(fAcc >> 48);
  }
  // The n bits must already be loaded. DecodeSymbol gets that from Peek16, Bits from its own Fill.
  void Skip(int n) {
    fAcc <<= n;
    fN -= n;
  }
  // n must be at least 1, as a shift by 64 is undefined; Difference returns before asking for 0
  // bits.
  std::uint32_t Bits(int n) {
    if (fN < n) Fill();
    const std::uint32_t v = std::uint32_t(fAcc >> (64 - n));
    Skip(n);
    return v;
  }
  /// True once a bit past the data was taken.
  bool Overrun() const { return fPad * 8 > fN; }
  /// Continues after the next restart marker.
  bool Restart() {
    // The search starts at fP, which Fill leaves on a marker it has met, so the marker ending the
    // current interval is found at once. Any of the eight restart numbers is accepted.
    const std::uint8_t* p = fP;
    while (p + 1 < fEnd && !(p[0] == 0xFF && p[1] >= 0xD0 && p[1] <= 0xD7)) ++p;
    if (p + 1 >= fEnd) return false;
    fP = p + 2;
    // Bits still loaded belong to the old interval and are dropped; the new one begins on a byte
    // boundary. The pad count and marker flag must go with them, or Overrun would report the old
    // end.
    fAcc = 0;
    fN = 0;
    fPad = 0;
    fMarker = false;
    return true;
  }
  // Runs up to eight bytes or so ahead of the decoded bits, because Fill loads in advance; the
  // decoders use it for progress only.
  const std::uint8_t* Position() const { return fP; }

 private:
  // Tops the accumulator up to at least 57 bits, so one call serves any request made here.
  void Fill() {
    while (fN <= 56) {
      std::uint32_t b = 0;
      if (!fMarker && fP < fEnd) {
        b = *fP++;
        if (b == 0xFF) {
          if (fP < fEnd && *fP == 0) {
            ++fP;
          } else {
            // The marker is left unread for Restart, and the flag makes later rounds supply zeros
            // instead of trying it again.
            fMarker = true;
            --fP;
            b = 0;
            ++fPad;
          }
        }
      } else {
        ++fPad;
      }
      fAcc |= std::uint64_t(b) << (56 - fN);
      fN += 8;
    }
  }
  const std::uint8_t* fP;
  const std::uint8_t* fEnd;
  // Left-aligned: the next bit is always the top one, and fN counts the bits loaded, padding
  // included.
  std::uint64_t fAcc = 0;
  int fN = 0;
  // Zero bytes appended since the start or the last restart. They lie behind the real bits, so
  // with 2 of them 16 remaining bits are still in order, while 15 mean that a padding bit was
  // taken.
  std::int64_t fPad = 0;
  bool fMarker = false;
};

// Decodes one category, and takes bits even when nothing matches, so damaged data cannot hold the
// decoder in place.
inline int DecodeSymbol(TBitReader& R, const THuffTable& T) {
  const std::uint32_t look = R.Peek16();
  const int top = int(look >> 8);
  if (T.FastLen[top]) {
    R.Skip(T.FastLen[top]);
    return T.FastSym[top];
  }
  // Codes of up to 8 bits would have hit the fast table, so the search begins at 9. The shortest
  // length whose largest code is not below the prefix is the right one, because canonical codes
  // grow with length.
  for (int len = 9; len <= T.MaxLen; ++len) {
    const std::int32_t code = std::int32_t(look >> (16 - len));
    if (code <= T.MaxCode[len]) {
      R.Skip(len);
      return T.Symbols[code + T.ValOffset[len]];
    }
  }
  // No code matched up to the longest length: the table's last symbol.
  R.Skip(std::max(T.MaxLen, 1));
  return T.LastSymbol;
}

// Reads the s extra bits and turns them into a signed difference; values without the top bit set
// are the negative half. For s = 3, the bits 101 give 5 and 010 give 2 - 7 = -5.
inline int Difference(TBitReader& R, int s) {
  if (s == 0) return 0;
  // Category 16 carries no extra bits and always means 32768.
  if (s >= 16) return 32768;
  const int b = int(R.Bits(s));  // at most 15 bits
  return b >= (1 << (s - 1)) ? b : b - ((1 << s) - 1);
}

// What the marker segments say about the image, gathered by IXDICOMDecodeLosslessJPEGMemory and
// then read by the decoders.
struct TFrame {
  int P = 0, Y = 0, X = 0, Nf = 0;
  // Ss is the predictor number, Pt the point transform and Ri the number of pixels between restart
  // markers, 0 for none.
  int Ns = 0, Ss = 1, Pt = 0, Ri = 0;
  // For each component of the frame, the index of its table in Tables.
  int TableOf[4] = {0, 0, 0, 0};
  int ComponentIds[4] = {0, 0, 0, 0};
  // Counts definitions rather than slots, so a table defined twice counts twice.
  int Defined = 0;
  THuffTable Tables[4];
};

/// One component, no restart intervals: the common DICOM frame, with the
/// predictor chosen once per frame.
template <typename T, int Ss>
bool DecodeGray(TFrame& F, TBitReader& R, T* Out, int Mask, const TIXProgressEvent& OnProgress, void* Sender,
                const std::uint8_t* Base, std::int64_t Length) {
  // For row 0 the pointer up lies before the buffer; it is read only from row 1 on.
  const int X = F.X, Y = F.Y;
  const THuffTable& tab = F.Tables[F.TableOf[0]];
  int lastPer = -1;
  for (int y = 0; y < Y; ++y) {
    T* row = Out + std::int64_t(y) * X;
    const T* up = row - X;
    int a;
    if (y == 0) {
      // The very first sample has no neighbour and is predicted as half the range: 2048 for 12
      // bits and no point transform.
      a = ((1 << (F.P - F.Pt - 1)) + Difference(R, DecodeSymbol(R, tab))) & Mask;
      row[0] = T(a);
      for (int x = 1; x < X; ++x) {
        a = (a + Difference(R, DecodeSymbol(R, tab))) & Mask;
        row[x] = T(a);
      }
    } else {
      // The first sample of a later row has nothing to its left and is predicted from the one
      // above, whichever predictor is chosen.
      a = (int(up[0]) + Difference(R, DecodeSymbol(R, tab))) & Mask;
      row[0] = T(a);
      for (int x = 1; x < X; ++x) {
        const int b = up[x], c = up[x - 1];
        int pred;
        // a is the left sample, b the one above, c the one above left. With a = 100, b = 104 and c
        // = 101, predictor 4 gives 103, predictor 5 gives 100 + (3 >> 1) = 101 and predictor 7
        // gives 102.
        if constexpr (Ss == 1) pred = a;
        else if constexpr (Ss == 2) pred = b;
        else if constexpr (Ss == 3) pred = c;
        else if constexpr (Ss == 4) pred = a + b - c;
        else if constexpr (Ss == 5) pred = a + ((b - c) >> 1);
        else if constexpr (Ss == 6) pred = b + ((a - c) >> 1);
        else pred = (a + b) >> 1;
        // Sums are taken modulo the sample range, so a prediction below 0 or a difference of 32768
        // wraps as the format requires.
        a = (pred + Difference(R, DecodeSymbol(R, tab))) & Mask;
        row[x] = T(a);
      }
    }
    // One test per row is enough: past the end the reader supplies zeros, so the row still
    // finishes inside the buffer.
    if (R.Overrun()) return false;
    if (OnProgress) {
      const int per = int(double(R.Position() - Base) / double(Length) * 100.0);
      if (per != lastPer) {
        lastPer = per;
        OnProgress(Sender, per);
      }
    }
  }
  return !R.Overrun();
}

template <typename T>
bool DecodeAny(TFrame& F, TBitReader& R, T* Out, int Mask, const TIXProgressEvent& OnProgress, void* Sender,
               const std::uint8_t* Base, std::int64_t Length);

// Picks the decoder. The predictor becomes a template argument for gray frames, which keeps the
// choice out of the inner loop; the default case is 7, as the caller admits only 1..7.
template <typename T>
bool DecodeFrame(TFrame& F, TBitReader& R, T* Out, int Mask, const TIXProgressEvent& OnProgress, void* Sender,
                 const std::uint8_t* Base, std::int64_t Length) {
  if (F.Nf == 1 && F.Ri == 0) {
    switch (F.Ss) {
      case 1: return DecodeGray<T, 1>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      case 2: return DecodeGray<T, 2>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      case 3: return DecodeGray<T, 3>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      case 4: return DecodeGray<T, 4>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      case 5: return DecodeGray<T, 5>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      case 6: return DecodeGray<T, 6>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
      default: return DecodeGray<T, 7>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
    }
  }
  return DecodeAny<T>(F, R, Out, Mask, OnProgress, Sender, Base, Length);
}

// The general decoder for interleaved components and restart intervals. Out holds Nf samples per
// pixel, and each component is predicted only from samples of its own.
template <typename T>
bool DecodeAny(TFrame& F, TBitReader& R, T* Out, int Mask, const TIXProgressEvent& OnProgress, void* Sender,
                const std::uint8_t* Base, std::int64_t Length) {
  const int X = F.X, Y = F.Y, Nf = F.Nf;
  const int initial = 1 << (F.P - F.Pt - 1);
  const std::int64_t rowLen = std::int64_t(X) * Nf;
  const THuffTable* tab[4];
  for (int c = 0; c < Nf; ++c) tab[c] = &F.Tables[F.TableOf[c]];
  // Pixels left before the next restart marker; -1 is never counted down, so it never asks for
  // one.
  std::int64_t left = F.Ri > 0 ? F.Ri : -1;
  int lastPer = -1;
  for (int y = 0; y < Y; ++y) {
    T* row = Out + std::int64_t(y) * rowLen;
    const T* up = y > 0 ? row - rowLen : nullptr;
    // The first row, and the row where a restart interval begins, predict from the left.
    bool oneD = y == 0;
    for (int x = 0; x < X; ++x) {
      bool reset = y == 0 && x == 0;
      // Tested before a pixel rather than after one, so no marker is expected behind the last
      // pixel. With Ri equal to the width, every row after the first starts here with x = 0,
      // resets its prediction and then predicts from the left.
      if (left == 0) {
        if (!R.Restart()) return false;
        left = F.Ri;
        oneD = true;
        reset = true;
      }
      for (int c = 0; c < Nf; ++c) {
        int pred;
        const std::int64_t i = std::int64_t(x) * Nf + c;
        if (reset) {
          // All components of the pixel restart from half the range, not just the first.
          pred = initial;
        } else if (oneD) {
          pred = row[i - Nf];
        } else if (x == 0) {
          pred = up[i];
        } else {
          const int a = row[i - Nf], b = up[i], cc = up[i - Nf];
          switch (F.Ss) {
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = cc; break;
            case 4: pred = a + b - cc; break;
            case 5: pred = a + ((b - cc) >> 1); break;
            case 6: pred = b + ((a - cc) >> 1); break;
            default: pred = (a + b) >> 1; break;
          }
        }
        const int d = Difference(R, DecodeSymbol(R, *tab[c]));
        // The stored sample is what later predictions read, so it has to be reduced to the sample
        // range here.
        row[i] = T((pred + d) & Mask);
      }
      if (left > 0) --left;
    }
    if (R.Overrun()) return false;
    if (OnProgress) {
      const int per = int(double(R.Position() - Base) / double(Length) * 100.0);
      if (per != lastPer) {
        lastPer = per;
        OnProgress(Sender, per);
      }
    }
  }
  return !R.Overrun();
}

}  // namespace

// Reads Length bytes from the stream's position and hands them to the memory version. If the
// length is refused, nothing is read.
bool IXDICOMDecodeLosslessJPEG(TStream* Stream, std::uint16_t* Out16, std::uint8_t* Out8, std::int64_t Length,
                               const TIXProgressEvent& OnProgress, void* Sender, int Width, int Height,
                               int Components) {
  // ReadBuffer takes a 32-bit count, hence the upper limit; checking the bytes left comes before
  // the buffer is allocated.
  if (Length <= 31 || Length > IXStreamBytesLeft(Stream) || Length > 0x7FFFFFFF) return false;
  std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(std::size_t(Length));
  Stream->ReadBuffer(buf.data(), std::int32_t(Length));
  return IXDICOMDecodeLosslessJPEGMemory(buf.data(), Length, Out16, Out8, OnProgress, Sender, Width, Height,
                                         Components);
}

// Walks the marker segments up to the first scan header, compares the frame with what the caller
// expects and decodes the scan. The output must hold Width * Height * Components samples: Out8 for
// 8-bit precision, Out16 for all others.
bool IXDICOMDecodeLosslessJPEGMemory(const std::uint8_t* Data, std::int64_t Length, std::uint16_t* Out16,
                                     std::uint8_t* Out8, const TIXProgressEvent& OnProgress, void* Sender, int Width,
                                     int Height, int Components) {
  if (Length <= 31 || !Data) return false;
  const std::uint8_t* d = Data;
  const std::int64_t n = Length;
  TFrame F;
  bool haveFrame = false, haveScan = false;
  std::int64_t pos = 2;  // the start-of-image marker is passed over
  while (pos < n && !haveScan) {
    if (d[pos] != 0xFF) return false;
    const int m = d[pos + 1 < n ? pos + 1 : pos];
    if (pos + 1 >= n) return false;
    pos += 2;
    // These markers carry no length field, so only their two bytes are passed. After 0xFF 0xFF the
    // position goes back by one, and the second 0xFF can begin the real marker.
    if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7) || m == 0xFF) {
      if (m == 0xFF) --pos;  // fill bytes before a marker
      continue;
    }
    if (m == 0xD9) break;
    if (pos + 2 > n) return false;
    // The segment length counts its own two bytes but not the marker.
    const int len = (d[pos] << 8) | d[pos + 1];
    if (len < 2 || pos + len > n) return false;
    const std::uint8_t* s = d + pos + 2;
    const int sl = len - 2;
    // 0xC4, 0xC8 and 0xCC lie in the same range without being frame headers: the first defines
    // Huffman tables and is handled below, the others are passed over by their length.
    if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
        (m >= 0xCD && m <= 0xCF)) {
      if (sl < 6) return false;
      F.P = s[0];
      F.Y = (s[1] << 8) | s[2];
      F.X = (s[3] << 8) | s[4];
      F.Nf = s[5];
      // At most four components fit the arrays of TFrame; each takes three bytes after the six
      // fixed ones.
      if (F.Nf < 1 || F.Nf > 4 || sl < 6 + 3 * F.Nf) return false;
      for (int c = 0; c < F.Nf; ++c) F.ComponentIds[c] = s[6 + 3 * c];
      haveFrame = true;
    } else if (m == 0xC4) {
      int at = 0;
      // One segment may define several tables, each with an identifier byte, 16 counts and its
      // symbols.
      while (sl - at > 17) {
        const int id = s[at] & 0x0F;
        const std::uint8_t* counts = s + at + 1;
        int total = 0;
        for (int i = 0; i < 16; ++i) total += counts[i];
        // Keeps the symbols inside both the segment and THuffTable::Symbols.
        if (total > 17 || at + 17 + total > sl) return false;
        for (int i = 0; i < total; ++i)
          if (s[at + 17 + i] > 16) return false;
        // At most four tables; a fifth definition is refused.
        if (F.Defined >= 4 || id > 3) return false;
        if (!BuildTable(F.Tables[id], counts, s + at + 17, total)) return false;
        ++F.Defined;
        at += 17 + total;
      }
    } else if (m == 0xDA) {
      if (sl < 1) return false;
      F.Ns = s[0];
      // Behind the count come two bytes per component and three closing ones, from which the
      // predictor and point transform are taken.
      if (F.Ns < 1 || F.Ns > 4 || sl < 1 + 2 * F.Ns + 3) return false;
      for (int k = 0; k < F.Ns; ++k) {
        // The high four bits choose the table. Components are matched by identifier, so the frame
        // header has to come before the scan header for this to take effect.
        const int cid = s[1 + 2 * k], td = s[2 + 2 * k] >> 4;
        for (int c = 0; c < F.Nf; ++c)
          if (F.ComponentIds[c] == cid) F.TableOf[c] = td & 3;
      }
      F.Ss = s[1 + 2 * F.Ns];
      F.Pt = s[3 + 2 * F.Ns] & 0x0F;
      haveScan = true;
    } else if (m == 0xDD) {
      if (sl < 2) return false;
      F.Ri = (s[0] << 8) | s[1];
    }
    pos += len;
  }
  // The result is true although the output buffers have not been written.
  if (!haveFrame || F.X == 0) return true;  // nothing to decode
  if (!haveScan || F.Defined == 0) return false;
  // The caller sized its buffers from Width, Height and Components, so a differing frame must stop
  // here. All components must also share the one scan.
  if (F.X != Width || F.Y != Height || F.Nf != Components || F.Ns != F.Nf) return false;
  // Pt below P keeps the shift for the initial prediction from going negative.
  if (F.P < 2 || F.P > 16 || F.Pt >= F.P || F.Ss < 1 || F.Ss > 7) return false;
  if ((F.P == 8) != (Out8 != nullptr) || (F.P != 8 && !Out16)) return false;
  // A table a component names but the file never defined stands in by the first defined.
  int first = 0;
  while (!F.Tables[first].Defined) ++first;
  for (int c = 0; c < F.Nf; ++c)
    if (!F.Tables[F.TableOf[c]].Defined) F.TableOf[c] = first;
  // The segment length was added for the scan header too, so pos is now at the first entropy-coded
  // byte.
  TBitReader R(d + pos, d + n);
  if (F.P == 8) return DecodeFrame<std::uint8_t>(F, R, Out8, 0xFF, OnProgress, Sender, d, n);
  // If decoding fails midway, the rows not reached hold zeros.
  std::memset(Out16, 0, std::size_t(F.X) * std::size_t(F.Y) * std::size_t(F.Nf) * 2);
  return DecodeFrame<std::uint16_t>(F, R, Out16, 0xFFFF, OnProgress, Sender, d, n);
}

// Expands one segment and returns the source bytes used. A control byte c of 0..127 copies the
// next c + 1 bytes, -1..-127 repeats the next byte 1 - c times (0xFE gives 3 copies), and -128
// does nothing. When the source ends early, the rest of Buffer is left as it was.
std::int64_t IXDICOMDecodeRLEMemory(const std::uint8_t* Source, std::int64_t SourceLen, std::uint8_t* Buffer,
                                    std::int64_t Count) {
  std::int64_t in = 0, out = 0;
  while (out < Count && in < SourceLen) {
    const int c = std::int8_t(Source[in++]);
    if (c >= 0) {
      // Limited by both ends, so a run that is too long is cut. The source still moves past the
      // whole run, which keeps the returned count right.
      std::int64_t k = std::min<std::int64_t>({c + 1, SourceLen - in, Count - out});
      std::memcpy(Buffer + out, Source + in, std::size_t(k));
      out += k;
      in += std::min<std::int64_t>(c + 1, SourceLen - in);
    } else if (c != -128) {
      if (in >= SourceLen) break;
      const std::int64_t k = std::min<std::int64_t>(1 - c, Count - out);
      std::memset(Buffer + out, Source[in++], std::size_t(k));
      out += k;
    }
  }
  return in;
}

std::int64_t IXDICOMDecodeRLE(TStream* Stream, std::uint8_t* Buffer, std::int64_t Count) {
  // A segment that produces Count bytes takes at most one control byte per 128 of them more.
  const std::int64_t at = Stream->Position();
  const std::int64_t want = std::min<std::int64_t>(IXStreamBytesLeft(Stream), Count + Count / 128 + 2);
  std::vector<std::uint8_t> src = std::vector<std::uint8_t>(std::size_t(std::max<std::int64_t>(want, 0)));
  // Only the bytes really read are decoded, however many were asked for.
  const std::int64_t got = want > 0 ? Stream->Read(src.data(), std::int32_t(std::min<std::int64_t>(want, 0x7FFFFFFF))) : 0;
  const std::int64_t used = IXDICOMDecodeRLEMemory(src.data(), got, Buffer, Count);
  // The read may have gone beyond the segment, so the stream is put back to just after the last
  // byte used.
  Stream->SetPosition(at + used);
  return used;
}
