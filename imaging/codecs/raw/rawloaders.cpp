// Camera RAW: the stream and bit readers, the tone curve and the loaders
// that only unpack bits into the sensor image.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"

// ---- stream readers -------------------------------------------------------------------

void raw_read_exact(TIXRawDecoder& D, void* Buffer, std::int64_t Count) {
  // Delivers all Count bytes or throws; the buffer may then be partly filled. A Count of 0 or less
  // reads nothing.
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    // Stream reads take a 32-bit count, so larger requests go in parts of at most 1 GiB.
    const std::int32_t part = std::int32_t(std::min<std::int64_t>(Count, 1 << 30));
    const std::int32_t got = D.Stream->Read(p, part);
    if (got != part) throw EReadError("Stream read error");
    p += got;
    Count -= got;
  }
}

// For callers that can live with a short file: returns the number of bytes read, with a negative
// result turned into 0, and does not throw on a short count itself.
std::int32_t raw_read_some(TIXRawDecoder& D, void* Buffer, std::int32_t Count) {
  return Count > 0 ? std::max(0, D.Stream->Read(Buffer, Count)) : 0;
}

// A negative target, which damaged offsets can produce, goes to the start of the stream.
void raw_seek(TIXRawDecoder& D, std::int64_t Position) { D.Stream->Seek(std::max<std::int64_t>(0, Position), soBeginning); }
std::int64_t raw_tell(TIXRawDecoder& D) { return D.Stream->Position(); }
void raw_skip(TIXRawDecoder& D, std::int64_t Count) { raw_seek(D, raw_tell(D) + Count); }

// Only 0x4949 means low byte first; every other ByteOrder reads high byte first. Bytes 01 02 give
// 0x0201 or 0x0102.
std::uint32_t read_order16(TIXRawDecoder& D) {
  std::uint8_t b[2];
  raw_read_exact(D, b, 2);
  return D.ByteOrder == 0x4949 ? std::uint32_t(b[0] | (b[1] << 8)) : std::uint32_t((b[0] << 8) | b[1]);
}

std::uint32_t read_order32(TIXRawDecoder& D) {
  std::uint8_t b[4];
  raw_read_exact(D, b, 4);
  if (D.ByteOrder == 0x4949)
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

// Reads from the stream itself, not from the bit buffer. After read_bits the stream is already
// some bytes ahead of the bits taken, so the two cannot be mixed without a seek and a reset.
std::uint32_t read_byte(TIXRawDecoder& D) {
  std::uint8_t b;
  raw_read_exact(D, &b, 1);
  return b;
}

namespace {

// The bit reader's source byte: at the end of the stream a zero that is
// counted, so that only bits actually taken from past the end fail the read.
inline std::uint32_t bit_source_byte(TIXRawDecoder& D) {
  std::uint8_t b = 0;
  if (D.Stream->Read(&b, 1) != 1) {
    ++D.BitPastEnd;
    return 0;
  }
  return b;
}

// Fills up to between 25 and 32 bits, so a single read can ask for up to 25. Bits already taken
// move out at the top of the buffer.
inline void refill_bits(TIXRawDecoder& D) {
  while (D.BitCount < 25) {
    std::uint32_t c = bit_source_byte(D);
    // In streams with this flag a 0xFF data byte is followed by a filler byte, which is dropped
    // here.
    if (D.SkipAfterFF && c == 0xFF && D.BitPastEnd == 0) {
      std::uint8_t drop;
      D.Stream->Read(&drop, 1);
    }
    D.BitBuffer = (D.BitBuffer << 8) + c;
    D.BitCount += 8;
  }
}

}  // namespace

// Returns the next n bits, high bit first. -1 empties the reader and loads it again from the
// current stream position, so it has to follow every seek; 0 returns 0 and takes nothing.
std::uint32_t read_bits(TIXRawDecoder& D, int n) {
  std::uint32_t v = 0;
  if (n == -1) {
    D.BitBuffer = 0;
    D.BitCount = 0;
    D.BitPastEnd = 0;
  } else if (n > 0) {
    if (D.BitCount < n) refill_bits(D);
    // Bits taken earlier may still stand above the wanted ones; the mask removes them.
    v = (D.BitBuffer >> (D.BitCount - n)) & ((std::uint32_t(1) << n) - 1);
    D.BitCount -= n;
    // The bits still held include the zeros from past the end: taking any of them is a short file.
    if (D.BitCount < D.BitPastEnd * 8) throw EReadError("Stream read error");
  }
  // Reads ahead after each call. That may run past the end of the file without harm, because the
  // check above looks only at bits taken: with two filler bytes held, the read fails once fewer
  // than 16 bits remain.
  refill_bits(D);
  return v;
}

// Fills Curve with the identity and, for Kodak files, replaces it by the curve stored in the file.
// The other makes return before any seek, so their stream position is unchanged; Kodak files end
// up at DataOffset, where the loaders go on reading.
void read_tone_curve(TIXRawDecoder& D, std::uint16_t (&Curve)[kRawCurveSize]) {
  for (int i = 0; i < kRawCurveSize; ++i) Curve[i] = std::uint16_t(i);
  std::string make = D.Make;
  for (char& c : make) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (make != "KODAK") return;
  // A nonzero CurveOffset also tells that the directory at byte 12 should be searched; a curve
  // entry found there replaces both offset and length.
  if (D.CurveOffset != 0) {
    raw_seek(D, 12);
    std::uint8_t e[2];
    if (raw_read_some(D, e, 2) == 2) {
      raw_seek(D, 12);
      const std::uint32_t entries = read_order16(D);
      std::uint8_t entry[12];
      for (std::uint32_t i = 0; i < entries; ++i) {
        // A directory cut short ends the search; the curve found so far stands.
        const std::int64_t at = raw_tell(D);
        if (raw_read_some(D, entry, 12) != 12) break;
        // The probe has shown that all 12 bytes exist, so going back and reading the fields in the
        // file's byte order cannot run short.
        raw_seek(D, at);
        const std::uint32_t tag = read_order16(D);
        // The field type is not used but has to be read to reach the count.
        read_order16(D);
        const std::uint32_t count = read_order32(D);
        const std::uint32_t value = read_order32(D);
        // The search does not stop here, so of several such entries the last one counts.
        if (tag == 2317) {
          D.CurveOffset = value;
          D.CurveLength = std::int32_t(std::min<std::uint32_t>(count, 1u << 30));
        }
      }
    }
  }
  // A curve of no entries has no last value to repeat: the identity stays.
  if (D.CurveOffset != 0 && D.CurveLength > 0) {
    const int n = std::min(D.CurveLength, kRawCurveSize);
    raw_seek(D, D.CurveOffset);
    for (int i = 0; i < n; ++i) Curve[i] = std::uint16_t(read_order16(D));
    // Input values past the stored entries take the last one, so bright samples do not fall back
    // to the identity.
    for (int i = n; i < kRawCurveSize; ++i) Curve[i] = Curve[n - 1];
    // Times 4 because the Kodak loaders store curve values shifted left by two.
    D.WhiteLevel = Curve[n - 1] * 4;
  }
  raw_seek(D, D.DataOffset);
}

void raw_out_of_memory(const char* Name) { throw std::runtime_error(std::string(": Out of memory in ") + Name); }

// Row is scaled by ProgressFactor and cut to a whole number; without a handler nothing is called.
void raw_loader_progress(TIXRawDecoder& D, int Row) {
  if (D.Progress.fOnProgress) D.Progress.fOnProgress(D.Progress.Sender, int(Row * D.ProgressFactor));
}

namespace {

// Gives a zeroed buffer and turns a failed allocation into the decoder's own error, with the
// loader's name in it.
template <class T>
std::vector<T> loader_buffer(std::size_t Count, const char* Name) {
  try {
    return std::vector<T>(Count);
  } catch (const std::bad_alloc&) {
    raw_out_of_memory(Name);
  }
}

// Byte-wise, so neither the machine's byte order nor the alignment of p matters.
inline std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t((p[0] << 8) | p[1]); }
inline std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0] | (p[1] << 8)); }

// ---- the unpacked family ----

void unpacked_load_raw(TIXRawDecoder& D, bool BigEndian, int Shift) {
  // Blocks of rows are read in one call and unpacked on the lent cores, a pair of
  // rows at a time (at half size both rows of a pair fill one row of Image).
  const std::size_t rowBytes = std::size_t(std::max(D.RawWidth, D.Width)) * 2;
  // An even 512 rows, or all rows when there are fewer: every block starts on an even row, so no
  // pair is split between two blocks.
  const int block = std::min(512, std::max(D.Height, 1));
  std::vector<std::uint8_t> data = loader_buffer<std::uint8_t>(rowBytes * std::size_t(block), "unpacked_load_raw()");
  set_progress_rows(D, D.Height);
  for (int r0 = 0; r0 < D.Height; r0 += block) {
    const int n = std::min(block, D.Height - r0);
    for (int r = r0; r < r0 + n; ++r) raw_loader_progress(D, r);
    // Only RawWidth words are stored per row. When Width is larger, the rest of the slot keeps its
    // initial zeros and those columns come out as 0.
    for (int i = 0; i < n; ++i) raw_read_exact(D, data.data() + std::size_t(i) * rowBytes, std::int64_t(D.RawWidth) * 2);
    // Work is split by pairs, since at half size both rows write to the same Image row and must
    // not run on two cores at once. (n + 1) / 2 counts a single last row as a pair, and the loop
    // inside stops at n.
    raw_in_bands((n + 1) / 2, [&](int, int From, int To) {
      for (int i = 2 * From; i < std::min(2 * To, n); ++i) {
        const int r = r0 + i;
        const std::uint8_t* p = data.data() + std::size_t(i) * rowBytes;
        // The row's two pattern colours once, then straight into Image.
        std::uint16_t* out = &D.Image[std::size_t(r >> D.Shrink) * std::size_t(D.ImageWidth) * 4];
        // The filter colours repeat every two columns within a row, so two lookups serve the whole
        // row.
        const int colour[2] = {cfa_colour(D, r, 0), cfa_colour(D, r, 1)};
        for (int c = 0; c < D.Width; ++c, p += 2) {
          const std::uint32_t w = BigEndian ? be16(p) : le16(p);
          // A positive Shift moves right, a negative one left: 0xFFFC with 2 gives 0x3FFF, and
          // 0x0FFF with -2 gives 0x3FFC.
          out[std::size_t(c >> D.Shrink) * 4 + std::size_t(colour[c & 1])] =
              std::uint16_t(Shift >= 0 ? (w >> Shift) : (w << -Shift));
        }
      }
    });
  }
}

// These wrappers fix byte order and shift, because a loader entry takes a function of the decoder
// alone.
void unpacked_be_load_raw(TIXRawDecoder& D) { unpacked_load_raw(D, true, 0); }
void unpacked_be_shr2_load_raw(TIXRawDecoder& D) { unpacked_load_raw(D, true, 2); }
void unpacked_be_shl2_load_raw(TIXRawDecoder& D) { unpacked_load_raw(D, true, -2); }
void unpacked_be_shl4_load_raw(TIXRawDecoder& D) { unpacked_load_raw(D, true, -4); }
void unpacked_le_shr2_load_raw(TIXRawDecoder& D) { unpacked_load_raw(D, false, 2); }

// Bytes are shifted left by six, so 255 becomes 16320. Columns past RawWidth are not written.
void eight_bit_load_raw(TIXRawDecoder& D) {
  std::vector<std::uint8_t> row = loader_buffer<std::uint8_t>(std::size_t(std::max(D.RawWidth, 1)), "eight_bit_load_raw()");
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, row.data(), D.RawWidth);
    for (int c = 0; c < D.Width && c < D.RawWidth; ++c) sensor_sample(D, r, c, std::uint32_t(row[std::size_t(c)]) << 6);
  }
}

// ---- bit-packed loaders ----

void bitpacked12_load_raw(TIXRawDecoder& D) {
  read_bits(D, -1);
  set_progress_rows(D, D.Height);
  // RawWidth counts bytes here, not pixels. A Width of 2000 takes 3000 bytes, so a RawWidth of
  // 3008 leaves 8 filler bytes to skip after each row; a result below 0 skips nothing.
  const int pad = D.RawWidth - D.Width * 3 / 2;
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    for (int c = 0; c < D.Width; ++c) sensor_sample(D, r, c, read_bits(D, 12) << 2);
    for (int i = 0; i < pad; ++i) read_bits(D, 8);
  }
}

void olympus_interlaced_load_raw(TIXRawDecoder& D) {
  const int half = std::max(1, D.Height / 2);
  // The second field starts at the next multiple of 2048 bytes after the first.
  const std::int64_t field = std::int64_t(D.Width) * D.Height * 3 / 4;
  const std::int64_t second = (field + 2047) / 2048 * 2048;
  set_progress_rows(D, D.Height);
  for (int i = 0; i < D.Height; ++i) {
    raw_loader_progress(D, i);
    // Even rows come first, then the odd ones: a Height of 6 gives 0, 2, 4, 1, 3, 5.
    const int row = (2 * i) % std::max(1, D.Height) + i / half;
    // Rows 0 and 1 each open a field. The bit reader holds bytes from the old position, so it is
    // reset after the seek.
    if (row < 2) {
      raw_seek(D, D.DataOffset + row * second);
      read_bits(D, -1);
    }
    for (int c = 0; c < D.Width; ++c) sensor_sample(D, row, c, read_bits(D, 12) << 2);
  }
}

void coolpix_e950_load_raw(TIXRawDecoder& D) {
  read_bits(D, -1);
  set_progress_rows(D, D.Height);
  for (int i = 0; i < D.Height; ++i) {
    raw_loader_progress(D, i);
    // With an odd Height the remainder alone leads from the even to the odd rows: 5 rows come as
    // 0, 2, 4, 1, 3.
    const int row = (2 * i) % D.Height;
    for (int c = 0; c < D.Width; ++c) sensor_sample(D, row, c, read_bits(D, 10) << 4);
    // Each row ends with 28 bytes that carry no pixels; they go through the bit reader to keep it
    // in step.
    for (int k = 0; k < 28; ++k) read_bits(D, 8);
  }
}

// Reads 12-bit samples row after row. Models whose name starts with E keep the even rows first and
// the odd rows after them; the number behind the E decides whether the odd rows need a seek.
void nikon_packed_load_raw(TIXRawDecoder& D) {
  read_bits(D, -1);
  set_progress_rows(D, D.Height);
  const bool eModel = !D.Model.empty() && D.Model[0] == 'E';
  const int modelNumber = eModel ? std::atoi(D.Model.c_str() + 1) : 0;
  const int half = std::max(1, D.Height / 2);
  for (int i = 0; i < D.Height; ++i) {
    raw_loader_progress(D, i);
    int row = i;
    if (eModel) {
      row = (2 * i) % D.Height + i / half;
      // The older Coolpix models keep the odd field in the second half of the file.
      if (row == 1 && modelNumber < 5000) {
        raw_seek(D, D.FileSize / 2);
        read_bits(D, -1);
      }
    }
    // Margin columns take up bits as well, so all RawWidth columns are read and the margin is
    // subtracted only for the target.
    for (int col = 0; col < D.RawWidth; ++col) {
      const std::uint32_t v = read_bits(D, 12);
      sensor_sample(D, row, col - D.LeftMargin, v << 2);
      // In this compression a filler byte follows every ten samples: 120 bits and 8 more make 16
      // bytes.
      if (D.Compression == 34713 && col % 10 == 9) read_bits(D, 8);
    }
  }
}

// ---- byte-grouped packings ----

void powershot600_load_raw(TIXRawDecoder& D) {
  // A row is always 1120 bytes for 896 samples, whatever Width says; the columns past Width serve
  // as the black reference.
  std::uint8_t data[1120];
  std::uint32_t pixel[896];
  std::int64_t black = 0;
  set_progress_rows(D, D.Height);
  int row = 0;
  for (int irow = 0; irow < D.Height; ++irow) {
    raw_loader_progress(D, irow);
    raw_read_exact(D, data, sizeof data);
    const std::uint8_t* b = data;
    for (std::uint32_t* p = pixel; p < pixel + 896; b += 10, p += 8) {
      // Ten bytes hold eight 10-bit samples. Eight bytes carry the upper eight bits; b[1] has the
      // low bits of the first four from its top down, b[9] those of the last four from its bottom
      // up. b[0] = 0xFF with b[1] = 0xC0 gives 1020 + 3 = 1023.
      p[0] = (b[0] << 2) | (b[1] >> 6);
      p[1] = (b[2] << 2) | ((b[1] >> 4) & 3);
      p[2] = (b[3] << 2) | ((b[1] >> 2) & 3);
      p[3] = (b[4] << 2) | (b[1] & 3);
      p[4] = (b[5] << 2) | (b[9] & 3);
      p[5] = (b[6] << 2) | ((b[9] >> 2) & 3);
      p[6] = (b[7] << 2) | ((b[9] >> 4) & 3);
      p[7] = (b[8] << 2) | (b[9] >> 6);
    }
    for (int c = 0; c < 896; ++c) {
      if (c < D.Width) sensor_sample(D, row, c, pixel[c] << 4);
      else black += pixel[c];
    }
    // Even rows first; past the last one the target goes back to row 1 for the odd rows.
    if ((row += 2) >= D.Height) row = 1;
  }
  // The mean of the columns past Width, shifted by four like the stored samples so that both are
  // on the same scale.
  if (D.Width < 896 && D.Height > 0) D.Black = std::int32_t((black << 4) / (std::int64_t(D.Height) * (896 - D.Width)));
}

void powershot_a5_load_raw(TIXRawDecoder& D) {
  // RawWidth counts 10-bit samples, so 8 of them take 10 bytes.
  const int bytes = D.RawWidth * 10 / 8;
  std::vector<std::uint8_t> data(std::size_t(std::max(bytes, 0)) + 10);
  std::vector<std::uint32_t> pixel(std::size_t(std::max(D.RawWidth, 0)) + 8);
  std::int64_t black = 0;
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), bytes);
    for (int g = 0; g + 10 <= bytes; g += 10) {
      const std::uint8_t* b = data.data() + g;
      std::uint32_t* p = pixel.data() + g / 10 * 8;
      // The bytes of each 16-bit word are swapped: read as b[1], b[0], b[3], b[2] and so on, the
      // group is a plain run of 10-bit samples, high bit first. The mask cuts off bits of the
      // sample before.
      p[0] = ((b[1] << 2) | (b[0] >> 6)) & 0x3FF;
      p[1] = ((b[0] << 4) | (b[3] >> 4)) & 0x3FF;
      p[2] = ((b[3] << 6) | (b[2] >> 2)) & 0x3FF;
      p[3] = ((b[2] << 8) | b[5]) & 0x3FF;
      p[4] = ((b[4] << 2) | (b[7] >> 6)) & 0x3FF;
      p[5] = ((b[7] << 4) | (b[6] >> 4)) & 0x3FF;
      p[6] = ((b[6] << 6) | (b[9] >> 2)) & 0x3FF;
      p[7] = ((b[9] << 8) | b[8]) & 0x3FF;
    }
    for (int c = 0; c < D.RawWidth; ++c) {
      if (c < D.Width) sensor_sample(D, r, c, pixel[std::size_t(c)] << 4);
      else black += pixel[std::size_t(c)];
    }
  }
  // The columns past Width give the black level, times 16 to match the shift by four.
  if (D.Width < D.RawWidth && D.Height > 0)
    D.Black = std::int32_t(black * 16 / (std::int64_t(D.RawWidth - D.Width) * D.Height));
}

void coolpix_e2100_load_raw(TIXRawDecoder& D) {
  const int bytes = D.Width * 3 / 2;
  std::vector<std::uint8_t> data(std::size_t(std::max(bytes, 0)) + 12);
  set_progress_rows(D, D.Height);
  int row = 0;
  for (int irow = 0; irow < D.Height; ++irow) {
    raw_loader_progress(D, irow);
    // The even rows are done: skip the gap between the two fields, whose size depends on the
    // width, and go on with row 1. The test comes before the read, so the gap is skipped only when
    // odd rows follow.
    if (row >= D.Height) {
      raw_skip(D, D.Width == 1616 ? 8792 : 424);
      row = 1;
    }
    raw_read_exact(D, data.data(), bytes);
    for (int g = 0, col = 0; g + 12 <= bytes; g += 12) {
      const std::uint8_t* b = data.data() + g;
      // Each four bytes are stored in reverse. Taken as 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8 they
      // form eight 12-bit samples in a row, high bits first.
      const std::uint32_t v[8] = {
          std::uint32_t((b[2] >> 4) | (b[3] << 4)) & 0xFFF, std::uint32_t((b[2] << 8) | b[1]) & 0xFFF,
          std::uint32_t((b[7] >> 4) | (b[0] << 4)) & 0xFFF, std::uint32_t((b[7] << 8) | b[6]) & 0xFFF,
          std::uint32_t((b[4] >> 4) | (b[5] << 4)) & 0xFFF, std::uint32_t((b[4] << 8) | b[11]) & 0xFFF,
          std::uint32_t((b[9] >> 4) | (b[10] << 4)) & 0xFFF, std::uint32_t((b[9] << 8) | b[8]) & 0xFFF};
      for (int k = 0; k < 8; ++k, ++col) sensor_sample(D, row, col, v[k] << 2);
    }
    row += 2;
  }
}

void qv5700_10bit_load_raw(TIXRawDecoder& D) {
  std::uint8_t data[3232];
  std::uint32_t pixel[2576];
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data, sizeof data);
    // Of the 3232 bytes of a row 3220 are used: 644 groups of five bytes with four samples each,
    // 2576 in all.
    for (int g = 0, i = 0; g < 3220; g += 5, i += 4) {
      const std::uint8_t* b = data + g;
      pixel[i] = (b[0] << 2) + (b[1] >> 6);
      // Bits of the sample before stay above bit 9 here; the 0x3FF mask removes them when the
      // sample is stored.
      pixel[i + 1] = (b[1] << 4) + (b[2] >> 4);
      pixel[i + 2] = (b[2] << 6) + (b[3] >> 2);
      pixel[i + 3] = (b[3] << 8) + b[4];
    }
    for (int c = 0; c < D.Width && c < 2576; ++c) sensor_sample(D, r, c, (pixel[c] & 0x3FF) << 4);
  }
}

// Writes at two places at once. Each 10-byte group has five samples for position n and three for
// m, so n covers the first 5/8 of the sensor while m starts there and fills the rest.
void rollei_10bit_load_raw(TIXRawDecoder& D) {
  const std::int64_t rw = std::max(D.RawWidth, 1);
  std::int64_t n = 0, m = std::int64_t(D.RawWidth) * D.RawHeight * 5 / 8;
  // Turns a running position into row and column and takes off the margins. The mask here lets
  // callers pass values with further bits above the sample.
  const auto put = [&](std::int64_t p, std::uint32_t v) {
    sensor_sample(D, int(p / rw) - D.TopMargin, int(p % rw) - D.LeftMargin, (v & 0x3FF) << 4);
  };
  set_progress_rows(D, D.RawHeight);
  std::uint8_t b[10];
  // A group cut short ends the data: the positions read so far stand.
  while (raw_read_some(D, b, 10) == 10) {
    if (n % rw == 0) raw_loader_progress(D, int(n / rw));
    std::uint32_t buffer = 0;
    for (int i = 0; i < 10; i += 2) {
      put(n++, be16(b + i));
      // The upper six bits of the five words are gathered, oldest on top, into 30 bits. That makes
      // three more samples, taken from bits 20, 10 and 0.
      buffer = (b[i] >> 2) | (buffer << 6);
    }
    put(m++, buffer >> 20);
    put(m++, buffer >> 10);
    put(m++, buffer);
  }
}

void nucore_load_raw(TIXRawDecoder& D) {
  std::vector<std::uint8_t> data = loader_buffer<std::uint8_t>(std::size_t(std::max(D.Width, 1)) * 2, "nucore_load_raw()");
  const bool interlaced = !D.Model.empty() && D.Model[0] == 'B' && D.Width == 2598;
  set_progress_rows(D, D.Height);
  for (int i = 0; i < D.Height; ++i) {
    raw_loader_progress(D, i);
    raw_read_exact(D, data.data(), std::int64_t(D.Width) * 2);
    // The interlaced kind is stored from the bottom up and alternates between the two halves of
    // the image: 6 rows go to 5, 2, 4, 1, 3, 0.
    const int row = interlaced ? D.Height - 1 - i / 2 - ((i & 1) ? D.Height / 2 : 0) : i;
    for (int c = 0; c < D.Width; ++c) sensor_sample(D, row, c, le16(data.data() + std::size_t(c) * 2) << 2);
  }
}

// The image is stored upside down and mirrored, so both row and column count backwards. Rows
// always hold 4090 words; target columns that would need a later word are left unwritten.
void imacon_ixpress_load_raw(TIXRawDecoder& D) {
  std::vector<std::uint8_t> data(4090 * 2);
  raw_seek(D, 49384);
  set_progress_rows(D, D.Height);
  for (int i = 0; i < D.Height; ++i) {
    raw_loader_progress(D, i);
    raw_read_exact(D, data.data(), std::int64_t(data.size()));
    const int row = D.Height - 1 - i;
    for (int c = 0; c < D.Width; ++c) {
      const int w = D.Width - 1 - c;
      if (w < 4090) sensor_sample(D, row, c, le16(data.data() + std::size_t(w) * 2));
    }
  }
}

void phaseone_scrambled_load_raw(TIXRawDecoder& D) {
  raw_skip(D, 8);
  // The 32-bit value read here tells how far on the two keys lie. The start is the current stream
  // position, so this must come before any seek.
  raw_skip(D, std::int64_t(read_order32(D)) + 296);
  const std::uint32_t akey = read_order16(D);
  const std::uint32_t bkey = read_order16(D);
  raw_seek(D, D.DataOffset + std::int64_t(D.TopMargin) * D.RawWidth * 2 + 12);
  std::vector<std::uint8_t> data(std::size_t(std::max(D.RawWidth, 1)) * 2);
  std::vector<std::uint32_t> words(std::size_t(std::max(D.RawWidth, 1)));
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), std::int64_t(D.RawWidth) * 2);
    for (int c = 0; c < D.RawWidth; ++c) words[std::size_t(c)] = be16(data.data() + std::size_t(c) * 2);
    for (int c = 0; c + 1 < D.RawWidth; c += 2) {
      // Even and odd columns have their own key. After the XOR the two words of a pair still have
      // their odd-numbered bits exchanged: a = 0xFFFF and b = 0 give 0x5555 and 0xAAAA. Both are
      // computed first because each result needs both words.
      const std::uint32_t a = words[std::size_t(c)] ^ akey, b = words[std::size_t(c) + 1] ^ bkey;
      words[std::size_t(c)] = (b & 0xAAAA) | (a & 0x5555);
      words[std::size_t(c) + 1] = (a & 0xAAAA) | (b & 0x5555);
    }
    // The margin is applied after descrambling, since the pairs count from the start of the stored
    // row.
    for (int c = 0; c < D.Width && c + D.LeftMargin < D.RawWidth; ++c)
      sensor_sample(D, r, c, words[std::size_t(c + D.LeftMargin)]);
  }
}

// ---- diagonal sensors ----

void finepix_s5000_load_raw(TIXRawDecoder& D) {
  // The skip counts from the current stream position, so the caller must have placed the stream at
  // the image data.
  raw_skip(D, 11824);
  finepix_rotated_load(D, 1472, 1423, 2152);
}

void finepix_s7000_load_raw(TIXRawDecoder& D) { finepix_rotated_load(D, 2048, 2047, 3080); }

void finepix_s2_load_raw(TIXRawDecoder& D) {
  std::vector<std::uint8_t> data(2944 * 2);
  raw_skip(D, 141376);
  set_progress_rows(D, 2144);
  for (int r = 0; r < 2144; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), std::int64_t(data.size()));
    // Each stored row becomes a diagonal: a step in c moves down and right in turn, a step in r
    // one down and one left. Row 0 starts at (0, 2143), (1, 2143), (1, 2144), row 1 at (1, 2142).
    // The last 64 words of a row are not used.
    for (int c = 0; c < 2880; ++c)
      sensor_sample(D, r + (c + 1) / 2, 2143 - r + c / 2, be16(data.data() + std::size_t(c) * 2) << 2);
  }
  D.Rotated45 = true;
}

void finepix_f700_load_raw(TIXRawDecoder& D) {
  std::vector<std::uint8_t> data(2944 * 2);
  set_progress_rows(D, 2168);
  for (int r = 0; r < 2168; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), std::int64_t(data.size()));
    // Here the diagonal climbs: row 0 starts at (1439, 0) and goes on to (1438, 1), and row 1
    // starts at (1439, 1). Words are stored without a shift.
    for (int c = 0; c < 1440; ++c)
      sensor_sample(D, r / 2 - c + 1439, c + (r + 1) / 2, le16(data.data() + std::size_t(c) * 2));
  }
  D.Rotated45 = true;
}

// ---- Kodak ----

void dc120_shuffled_load_raw(TIXRawDecoder& D) {
  // Every row is rotated within its 848 bytes by an amount that depends on the row number and its
  // remainder by 4. Row 1 starts at 192 + 636 = 828, so column 20 wraps round to byte 0.
  static const int mul[4] = {162, 192, 187, 92};
  static const int add[4] = {0, 636, 424, 212};
  std::uint8_t data[848];
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data, sizeof data);
    for (int c = 0; c < D.Width; ++c) {
      const int at = (r * mul[r & 3] + add[r & 3] + c) % 848;
      sensor_sample(D, r, c, std::uint32_t(data[at]) << 6);
    }
  }
}

void kodak_easy_load_raw(TIXRawDecoder& D) {
  std::uint16_t curve[kRawCurveSize];
  // Must come before the first row is read: for Kodak files it also moves the stream to
  // DataOffset.
  read_tone_curve(D, curve);
  std::vector<std::uint8_t> data =
      loader_buffer<std::uint8_t>(std::size_t(std::max(D.RawWidth, 1)), "kodak_easy_load_raw()");
  // Starts from 0 when margin columns can be averaged, otherwise the black level already known is
  // passed through.
  std::int64_t black = D.Width < D.RawWidth ? 0 : D.Black;
  set_progress_rows(D, D.Height);
  for (int r = 0; r < D.Height; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), D.RawWidth);
    for (int col = 0; col < D.RawWidth; ++col) {
      const std::uint32_t v = curve[data[std::size_t(col)]];
      const int c = col - D.LeftMargin;
      if (c >= 0 && c < D.Width) sensor_sample(D, r, c, v << 2);
      else black += v;
    }
  }
  // The margin values were summed unshifted, hence the factor 4 that matches the samples' shift by
  // two.
  if (D.Width < D.RawWidth && D.Height > 0) black = black * 4 / (std::int64_t(D.RawWidth - D.Width) * D.Height);
  D.Black = std::int32_t(black);
  // For models starting with DC2 the black level is 0, whatever the margin gave.
  if (D.Model.rfind("DC2", 0) == 0) D.Black = 0;
}

}  // namespace

// Loads a sensor turned by 45 degrees from rows of NCol little-endian words, of which columns 0 to
// ICol are used. With ICol 1423, row 0 starts at (1423, 0) and climbs to (1422, 1); row 1 starts
// at (1423, 1), row 2 at (1424, 1). Reading starts at the current stream position.
void finepix_rotated_load(TIXRawDecoder& D, int NCol, int ICol, int NRow) {
  std::vector<std::uint8_t> data(std::size_t(NCol) * 2);
  set_progress_rows(D, NRow);
  for (int r = 0; r < NRow; ++r) {
    raw_loader_progress(D, r);
    raw_read_exact(D, data.data(), std::int64_t(data.size()));
    for (int c = 0; c <= ICol && c < NCol; ++c)
      sensor_sample(D, ICol - c + r / 2, c + (r + 1) / 2, le16(data.data() + std::size_t(c) * 2) << 2);
  }
  // Set only once all rows are in, so a failed read leaves the flag untouched.
  D.Rotated45 = true;
}

namespace rawloader {
// Positions a byte can carry: 16-bit words 0.5, 12 bits 2/3, 10 bits 0.8, bytes 1.
const TIXRawLoader unpacked_be{unpacked_be_load_raw, "unpacked_be_load_raw", 0.5};
// The shifted variants change the level of a sample, not its size in the file, so they share the
// figure of plain 16-bit words.
const TIXRawLoader unpacked_be_shr2{unpacked_be_shr2_load_raw, "unpacked_be_shr2_load_raw", 0.5};
const TIXRawLoader unpacked_be_shl2{unpacked_be_shl2_load_raw, "unpacked_be_shl2_load_raw", 0.5};
const TIXRawLoader unpacked_be_shl4{unpacked_be_shl4_load_raw, "unpacked_be_shl4_load_raw", 0.5};
const TIXRawLoader unpacked_le_shr2{unpacked_le_shr2_load_raw, "unpacked_le_shr2_load_raw", 0.5};
const TIXRawLoader eight_bit{eight_bit_load_raw, "eight_bit_load_raw", 1.0};
const TIXRawLoader bitpacked12{bitpacked12_load_raw, "bitpacked12_load_raw", 2.0 / 3};
const TIXRawLoader olympus_interlaced{olympus_interlaced_load_raw, "olympus_interlaced_load_raw", 2.0 / 3};
const TIXRawLoader coolpix_e950{coolpix_e950_load_raw, "coolpix_e950_load_raw", 0.8};
const TIXRawLoader nikon_packed{nikon_packed_load_raw, "nikon_packed_load_raw", 2.0 / 3};
// Ten bytes for eight samples, as in the other 10-bit packings: 0.8 positions per byte.
const TIXRawLoader powershot600{powershot600_load_raw, "powershot600_load_raw", 0.8};
const TIXRawLoader powershot_a5{powershot_a5_load_raw, "powershot_a5_load_raw", 0.8};
const TIXRawLoader coolpix_e2100{coolpix_e2100_load_raw, "coolpix_e2100_load_raw", 2.0 / 3};
const TIXRawLoader qv5700_10bit{qv5700_10bit_load_raw, "qv5700_10bit_load_raw", 0.8};
const TIXRawLoader rollei_10bit{rollei_10bit_load_raw, "rollei_10bit_load_raw", 0.8};
const TIXRawLoader nucore{nucore_load_raw, "nucore_load_raw", 0.5};
const TIXRawLoader imacon_ixpress{imacon_ixpress_load_raw, "imacon_ixpress_load_raw", 0.5};
const TIXRawLoader phaseone_scrambled{phaseone_scrambled_load_raw, "phaseone_scrambled_load_raw", 0.5};
// The diagonal sensors fill about half of their square image.
const TIXRawLoader finepix_s5000{finepix_s5000_load_raw, "finepix_s5000_load_raw", 1.0};
const TIXRawLoader finepix_s7000{finepix_s7000_load_raw, "finepix_s7000_load_raw", 1.0};
const TIXRawLoader finepix_s2{finepix_s2_load_raw, "finepix_s2_load_raw", 1.0};
const TIXRawLoader finepix_f700{finepix_f700_load_raw, "finepix_f700_load_raw", 1.0};
const TIXRawLoader dc120_shuffled{dc120_shuffled_load_raw, "dc120_shuffled_load_raw", 1.0};
const TIXRawLoader kodak_easy{kodak_easy_load_raw, "kodak_easy_load_raw", 1.0};
}  // namespace rawloader
