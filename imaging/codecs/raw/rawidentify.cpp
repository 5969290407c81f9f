// Camera RAW: recognising the container, parsing its metadata, naming the
// camera and choosing its geometry and loader from the camera table.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"

namespace {

using namespace rawloader;

// Damaged directories can point at each other or claim more entries than a file
// could sensibly hold; this many entries in all ends the walk of one file.
constexpr std::int64_t kMaxEntries = 1 << 20;
// A directory entry takes 12 bytes: a walk reads each entry of a real file about
// once, so one that reads twice the entries the file could hold (and some for the
// small containers) is going round the same directories.
std::int64_t entries_for(std::int64_t FileSize) { return std::min(kMaxEntries, FileSize / 12 * 2 + 1024); }
// Sub-directories of one CIFF heap nest no deeper than this in real files.
constexpr int kMaxHeapDepth = 8;


// Spends one entry of the per-file budget that identify_camera sets in EntriesLeft. The loops test
// their own index first, so nothing is spent when a directory ends normally. Once the budget is
// gone, the TIFF, maker note and CIFF loops all stop, and what was parsed up to then stays in D.
bool take_entry(TIXRawDecoder& D) { return D.EntriesLeft-- > 0; }

// Searching backwards from position 0 can only match at the start, so this tests a prefix without
// scanning the rest of the text.
bool begins(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string upper(std::string s) {
  // The cast matters because toupper is undefined for negative values, and text from a file may
  // hold bytes above 127 where char is signed.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Ignores case because both spellings reach this point: the makers list in identify_camera reduces
// names to "Kodak", while an all-capitals "KODAK" passes it unchanged.
bool is_kodak(const TIXRawDecoder& D) { return upper(D.Make) == "KODAK"; }

/// 64 bytes at Position as a zero-terminated text.
std::string read_text64(TIXRawDecoder& D, std::int64_t Position) {
  // At most 63 bytes are read, so the last byte of the buffer stays zero. The length is also
  // bounded by the bytes received, and a negative count is treated as none. The stream is left
  // after the text, so callers in a directory loop seek back themselves.
  char buf[64] = {};
  raw_seek(D, Position);
  const int got = raw_read_some(D, buf, 63);
  return std::string(buf, strnlen(buf, std::size_t(std::max(got, 0))));
}

// Leaves the stream just after the value. nucore_step relies on this and carries on reading from
// there.
std::uint32_t get32_at(TIXRawDecoder& D, std::int64_t Position) {
  raw_seek(D, Position);
  return read_order32(D);
}

std::uint32_t get16_at(TIXRawDecoder& D, std::int64_t Position) {
  raw_seek(D, Position);
  return read_order16(D);
}

/// Value field of a 12-byte directory entry: 16 bits of a short entry of fewer than three values, else 32.
std::uint32_t entry_value(TIXRawDecoder& D, std::uint32_t Type, std::uint32_t Count) {
  // Both paths consume four bytes, which keeps the walk aligned on 12-byte entries. The short path
  // matters in big-endian files: the bytes 00 05 00 00 mean 5, but read as 32 bits they would give
  // 327680. A Count of 0 also takes the short path, and parse_maker_note makes use of that.
  if (Type == 3 && Count < 3) {
    const std::uint32_t v = read_order16(D);
    read_order16(D);
    return v;
  }
  return read_order32(D);
}

/// a / b into Target unless b is 0 (a damaged file's zero keeps the multiplier).
void set_ratio(float& Target, double A, double B) {
  if (B != 0) Target = float(A / B);
}

// Reads 16-bit values a, b, c, d from the current position. Red becomes b / a and blue c / d, so
// 1000, 2000, 1500, 1000 gives red 2.0 and blue 1.5. A zero divisor leaves the plain value instead
// of dividing.
void camera_balance(TIXRawDecoder& D) {
  const std::uint32_t a = read_order16(D);
  D.CameraRed = float(a);
  if (a != 0) D.CameraRed = float(double(read_order16(D)) / a);
  const std::uint32_t c = read_order16(D);
  const std::uint32_t d = read_order16(D);
  D.CameraBlue = float(c);
  if (d != 0) D.CameraBlue = float(double(c) / d);
}

}  // namespace

// ---- TIFF ----------------------------------------------------------------------------

void parse_tiff_subifd(TIXRawDecoder& D, std::int64_t Base) {
  // Reads from wherever the stream stands, so the caller must seek to the directory first. Results
  // go straight into D, so when several sub-directories carry the same tag, the last one read
  // wins.
  const std::uint32_t entries = read_order16(D);
  for (std::uint32_t i = 0; i < entries && take_entry(D); ++i) {
    const std::uint32_t tag = read_order16(D), type = read_order16(D), count = read_order32(D);
    const std::uint32_t value = entry_value(D, type, count);
    switch (tag) {
      case 256: D.RawWidth = std::int32_t(value); break;
      case 257: D.RawHeight = std::int32_t(value); break;
      case 259: D.Compression = std::int32_t(value); break;
      case 262: D.Photometric = std::int32_t(value); break;
      case 273:
        // A single strip keeps its offset in the entry. With several strips the entry points to a
        // table, whose first element is the start of the data. Reading it moves the stream, hence
        // the return to the next entry.
        if (count == 1) {
          D.DataOffset = value;
        } else {
          const std::int64_t back = raw_tell(D);
          D.DataOffset = get32_at(D, Base + value);
          raw_seek(D, back);
        }
        break;
      case 291:
        D.CurveOffset = value;
        // The cap of 2^30 keeps a damaged count from turning negative in the signed field.
        D.CurveLength = std::int32_t(std::min<std::uint32_t>(count, 1u << 30));
        break;
      default: break;
    }
  }
}

void parse_maker_note(TIXRawDecoder& D) {
  // A Nikon note can carry its own byte order. The caller's order is kept here and put back at the
  // end, because the enclosing directory is still being read in it.
  const std::uint16_t order = D.ByteOrder;
  char head[10] = {};
  raw_read_exact(D, head, 10);
  std::int64_t base = 0;
  if (std::memcmp(head, "Nikon", 5) == 0) {
    // Offsets inside this kind of note count from the small TIFF header that follows the 10-byte
    // prefix, so base is the position of that header.
    base = raw_tell(D);
    std::uint8_t mark[2];
    raw_read_exact(D, mark, 2);
    D.ByteOrder = std::uint16_t((mark[0] << 8) | mark[1]);
    read_order16(D);
    const std::int64_t off = read_order32(D);
    // Eight header bytes have been read since base (2 + 2 + 4), so skipping off - 8 lands exactly
    // on base + off, where the directory starts.
    raw_skip(D, off - 8);
  } else if (std::memcmp(head, "OLYMP", 5) == 0) {
    // Ten bytes were read but the directory starts at byte 8 of the note. The last branch below
    // goes back the full ten because there the directory starts at once. In both cases base stays
    // 0 and offsets count from the start of the file.
    raw_skip(D, -2);
  } else {
    raw_skip(D, -10);
  }
  const std::uint32_t entries = read_order16(D);
  for (std::uint32_t i = 0; i < entries && take_entry(D); ++i) {
    const std::uint32_t tag = read_order16(D), type = read_order16(D), count = read_order32(D);
    // Passing a count of 0 makes a short entry yield its first 16 bits whatever its real count is,
    // unlike the other directory walks, where three or more shorts are read as an offset.
    const std::uint32_t value = type == 3 ? entry_value(D, 3, 0) : read_order32(D);
    const std::int64_t back = raw_tell(D);
    switch (tag) {
      // The value points to two ratios of 32-bit numbers: a / b for red and c / d for blue.
      case 12: {
        raw_seek(D, base + value);
        const double a = read_order32(D), b = read_order32(D), c = read_order32(D), d = read_order32(D);
        set_ratio(D.CameraRed, a, b);
        set_ratio(D.CameraBlue, c, d);
        break;
      }
      case 140: D.CurveOffset = base + value + 2112; break;
      case 150: D.CurveOffset = base + value + 2; break;
      case 151:
        // The balance block differs by model. Model still holds the full text of the file here,
        // with the maker's name and even a trailing space, because identify_camera trims it only
        // after parsing. The comparisons must therefore use the untrimmed form.
        if (D.Model == "NIKON D100 ") {
          raw_seek(D, base + value + 72);
          // These are fixed-point numbers with 8 fraction bits, so a stored 512 becomes 2.0.
          D.CameraRed = float(read_order16(D) / 256.0);
          D.CameraBlue = float(read_order16(D) / 256.0);
        } else if (D.Model == "NIKON D2H" || D.Model == "NIKON D70") {
          const bool d2h = D.Model == "NIKON D2H";
          raw_seek(D, base + value + (d2h ? 10 : 20));
          const double a = read_order16(D), b = read_order16(D), c = read_order16(D), d = read_order16(D);
          set_ratio(D.CameraRed, a, b);
          // The two models store the blue pair in opposite order: one needs d / c, the other c /
          // d.
          if (d2h) set_ratio(D.CameraBlue, d, c);
          else set_ratio(D.CameraBlue, c, d);
        }
        break;
      case 4119: D.CameraRed = float(value / 256.0); break;
      case 4120: D.CameraBlue = float(value / 256.0); break;
      default: break;
    }
    (void)count;
    // The cases above may seek anywhere, so the walk returns to the end of this entry before it
    // reads the next.
    raw_seek(D, back);
  }
  D.ByteOrder = order;
}

void parse_exif_ifd(TIXRawDecoder& D, std::int64_t Base) {
  // The stream must already stand on the directory. The maker note is parsed only if Make is known
  // by now, which holds when the Make entry (271) precedes the one that leads here (34665).
  const std::uint32_t entries = read_order16(D);
  for (std::uint32_t i = 0; i < entries && take_entry(D); ++i) {
    const std::uint32_t tag = read_order16(D);
    read_order16(D);
    read_order32(D);
    // The value is read as 32 bits whatever the type, as the one tag used here holds an offset.
    const std::uint32_t value = read_order32(D);
    const std::int64_t back = raw_tell(D);
    raw_seek(D, Base + value);
    // The dates (36867, 36868) are passed over; only the maker note matters here.
    if (tag == 37500 && (begins(D.Make, "NIKON") || begins(D.Make, "OLYMPUS"))) parse_maker_note(D);
    raw_seek(D, back);
  }
}

void parse_tiff_ifds(TIXRawDecoder& D, std::int64_t Base) {
  // Base is where the TIFF header lies in the file: 0 for a plain TIFF, 12 inside a JPEG, 48 in an
  // MRM file. Directory offsets count from it. The byte order found here stays in D after the
  // return, and callers read further fields with it.
  raw_seek(D, Base);
  std::uint8_t mark[2];
  raw_read_exact(D, mark, 2);
  D.ByteOrder = std::uint16_t((mark[0] << 8) | mark[1]);
  read_order16(D);
  std::int64_t off = read_order32(D);
  // Width and height are kept local and carry over from one directory to the next in the chain.
  // They reach RawWidth and RawHeight only for tiled and Olympus files; otherwise those two come
  // from a sub-directory. identify_camera uses that to tell a NIKON file without raw data.
  std::int32_t width = 0, height = 0;
  std::int64_t stripValue = 0, firstStrip = 0;
  std::set<std::int64_t> seen;
  while (off != 0 && Base + off < D.FileSize && Base + off >= 0) {
    // A chain that comes back to a directory it has read would never end.
    if (!seen.insert(Base + off).second) break;
    raw_seek(D, Base + off);
    const std::uint32_t entries = read_order16(D);
    for (std::uint32_t i = 0; i < entries && take_entry(D); ++i) {
      const std::uint32_t tag = read_order16(D), type = read_order16(D);
      std::uint32_t count = read_order32(D);
      const std::uint32_t value = entry_value(D, type, count);
      const std::int64_t back = raw_tell(D);
      // Seeks to the pointed-to place before it is known whether the value is an offset at all.
      // Cases 273, 324, 330 and 34665 then read directly from there, and the seek at the end of
      // the loop undoes it for every tag.
      raw_seek(D, Base + value);
      switch (tag) {
        case 17: D.CameraRed = float(value / 256.0); break;
        case 18: D.CameraBlue = float(value / 256.0); break;
        case 256: width = std::int32_t(value); break;
        case 257: height = std::int32_t(value); break;
        case 271: D.Make = read_text64(D, Base + value); break;
        case 272: D.Model = read_text64(D, Base + value); break;
        case 273:
          // Two forms are kept, because the right one depends on the make and is chosen after the
          // walk: Canon mostly takes the entry's value as it stands, Olympus the first element of
          // the strip table.
          stripValue = value;
          // One strip keeps its offset in the entry itself.
          firstStrip = count == 1 ? std::int64_t(value) : std::int64_t(read_order32(D));
          break;
        case 291:
          D.CurveOffset = value;
          D.CurveLength = std::int32_t(std::min<std::uint32_t>(count, 1u << 30));
          break;
        case 305:
          // Clearing Make makes identify_camera turn the file down, unless a later entry or
          // directory sets it again.
          if (begins(read_text64(D, Base + value), "Adobe")) D.Make.clear();
          break;
        case 324:
          // Tile offsets mark the file as Leaf here. The size is taken from the width and height
          // seen so far, so their entries have to come before this one.
          D.Make = "Leaf";
          D.RawWidth = width;
          D.RawHeight = height;
          D.DataOffset = count < 2 ? std::int64_t(value) : std::int64_t(read_order32(D));
          break;
        case 330:
          // Limits such a file to its first two sub-directories, so that later ones cannot
          // overwrite the geometry they gave.
          if (count > 2 && D.Make == "Kodak") count = 2;
          if (count < 2) {
            // With a single sub-directory the value is its offset, and the seek before the switch
            // has already put the stream there.
            parse_tiff_subifd(D, Base);
          } else {
            // Each slot of the offset table is also charged to the entry budget. Otherwise a huge
            // count pointing at tiny directories could keep the loop busy for long.
            for (std::uint32_t j = 0; j < count && j < 4096 && take_entry(D); ++j) {
              raw_seek(D, Base + value + 4 * std::int64_t(j));
              raw_seek(D, Base + read_order32(D));
              parse_tiff_subifd(D, Base);
            }
          }
          break;
        case 33405: D.Model2 = read_text64(D, Base + value); break;
        case 34665: parse_exif_ifd(D, Base); break;
        default: break;
      }
      raw_seek(D, back);
    }
    // After the last entry, the stream stands on the link to the next directory; zero ends the
    // chain.
    off = read_order32(D);
  }
  if (begins(D.Make, "OLYMPUS")) {
    D.Make = "OLYMPUS";
    D.RawWidth = width;
    // Rounds an odd height up to the next even one: 1201 becomes 1202, and 1202 stays.
    D.RawHeight = (height + 1) & ~1;
    D.DataOffset = firstStrip;
  }
  if (D.Make == "Canon" && D.Model != "EOS D2000C") D.DataOffset = stripValue;
  // A file without a maker's name is recognised by its 680 by 680 size alone. Because Make is also
  // emptied for the Adobe tag above, this test has to come after the walk.
  if (D.Make.empty() && width == 680 && height == 680) {
    D.Make = "Imacon";
    D.Model = "Ixpress";
  }
}

// ---- CIFF ----------------------------------------------------------------------------

void ciff_white_patch(TIXRawDecoder& D) {
  read_order16(D);
  // The two reads depend on short-circuit order: the second word is fetched only when the first
  // one matches. A record that fails leaves WhitePatch as it was.
  if (read_order32(D) != 0x80008 || read_order32(D) == 0) return;
  const int bpp = int(read_order16(D));
  if (bpp != 10 && bpp != 12) return;
  std::uint32_t bits = 0;
  int held = 0, which = 0;
  // The 16-bit words are masked with these two keys in turn, starting with the first, so words
  // must be read strictly in order.
  static const std::uint32_t keys[2] = {1040, 17907};
  for (int row = 0; row < 8; ++row)
    for (int col = 0; col < 8; ++col) {
      // Refills by whole words only when fewer than bpp bits are left. At most 11 + 16 = 27 bits
      // are then pending, which fits the 32-bit buffer; older bits fall off the top or are masked
      // out below.
      while (held < bpp) {
        bits = (bits << 16) | (read_order16(D) ^ keys[which]);
        which ^= 1;
        held += 16;
      }
      // Takes the oldest bpp bits and scales them to 14 bits. With bpp 10 the shift is 4, so 1023
      // becomes 16368; with 12 bits the shift is 2.
      D.WhitePatch[row][col] = std::uint16_t(((bits >> (held - bpp)) & ((1u << bpp) - 1)) << (14 - bpp));
      held -= bpp;
    }
}

void parse_ciff_heap(TIXRawDecoder& D, std::int64_t Offset, std::int64_t Length, int Depth) {
  // A sub-heap that points back at an enclosing heap would recurse without end.
  if (Depth > kMaxHeapDepth) return;
  // Both tables turn the white balance index of the file into a block number inside a balance
  // record; which one applies depends on the record type and the model.
  static const int remap1[6] = {1, 2, 3, 4, 5, 1};
  static const int remap2[10] = {0, 1, 3, 4, 5, 6, 0, 0, 2, 8};
  // The last four bytes of a heap hold the position of its record table, counted from the start of
  // the heap. That is why the length has to be right for anything to be found.
  const std::int64_t table = std::int64_t(get32_at(D, Offset + Length - 4)) + Offset;
  raw_seek(D, table);
  const std::uint32_t records = read_order16(D);
  // -1 means no index has been seen. The variable belongs to one heap, so a sub-heap starts
  // afresh, and the 0x102A record only affects records that follow it in the same table.
  int wbi = -1;
  for (std::uint32_t i = 0; i < records && take_entry(D); ++i) {
    const std::uint32_t type = read_order16(D);
    const std::uint32_t len = read_order32(D);
    const std::int64_t data = std::int64_t(read_order32(D)) + Offset;
    const std::int64_t back = raw_tell(D);
    switch (type) {
      case 0x080A: {
        D.Make = read_text64(D, data);
        // The two names lie back to back, so the model starts one byte past the end of the make,
        // after its terminating zero.
        D.Model = read_text64(D, data + std::int64_t(D.Make.size()) + 1);
        break;
      }
      case 0x102A:
        wbi = int(get16_at(D, data + 14));
        // Model still carries the maker's name during the walk, so these comparisons use the full
        // "Canon ..." text, unlike the camera table.
        if (wbi == 6 && (D.Model == "Canon EOS DIGITAL REBEL" || D.Model == "Canon EOS 300D DIGITAL")) wbi = 7;
        break;
      case 0x102C:
        if (D.Model == "Canon PowerShot G1" || D.Model == "Canon PowerShot Pro90 IS") {
          raw_seek(D, data + 120);
          // The four samples of the patch are not stored row by row; this lists where each one
          // goes in the order it is read.
          static const int at[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
          for (const auto& p : at) D.WhitePatch[p[0]][p[1]] = std::uint16_t(read_order16(D) << 4);
        } else if (wbi == 6 && get32_at(D, data + 100) == 0) {
          // Any index above 14 tells a later 0x1030 record to supply a white patch, since this
          // record holds no usable balance.
          wbi = 15;
        } else {
          raw_seek(D, data + 100);
          camera_balance(D);
        }
        break;
      case 0x0032:
        if (D.Model == "Canon EOS D30") {
          raw_seek(D, data + 72);
          camera_balance(D);
        } else {
          // The balance blocks are 8 bytes each. An index of 2 maps to block 3, so reading starts
          // at 80 + 24 = 104; an unknown index falls back to the block at 80.
          raw_seek(D, data + 80 + (wbi >= 0 && wbi < 6 ? remap1[wbi] * 8 : 0));
          // Only fills a gap: a balance taken from an earlier record is kept. This relies on
          // identify_camera zeroing CameraRed before each file.
          if (D.CameraRed == 0) camera_balance(D);
        }
        break;
      case 0x10A9:
        // This model numbers its settings differently: index 8, for instance, becomes block 2,
        // which starts at 2 + 16 = 18. The range test guards the ten-entry table.
        if (D.Model == "Canon EOS 10D" && wbi >= 0 && wbi < 10) wbi = remap2[wbi];
        // An index outside the tables keeps the multipliers found so far.
        if (wbi >= 0 && 2 + std::int64_t(wbi) * 8 + 8 <= std::int64_t(len)) {
          raw_seek(D, data + 2 + std::int64_t(wbi) * 8);
          const double a = read_order16(D), b = read_order16(D), c = read_order16(D), d = read_order16(D);
          set_ratio(D.CameraRed, a, b);
          set_ratio(D.CameraBlue, d, c);
        }
        break;
      case 0x1030:
        if (wbi > 14) {
          raw_seek(D, data);
          ciff_white_patch(D);
        }
        break;
      case 0x1031:
        D.RawWidth = std::int32_t(get16_at(D, data + 2));
        D.RawHeight = std::int32_t(get16_at(D, data + 4));
        break;
      case 0x1835: crw_select_tables(D, get32_at(D, data)); break;
      default:
        // Types with high byte 0x28 or 0x30 are heaps nested in this one, with data and len as
        // their bounds. Their records draw on the same entry budget.
        if ((type >> 8) == 0x28 || (type >> 8) == 0x30) parse_ciff_heap(D, data, len, Depth + 1);
        break;
    }
    raw_seek(D, back);
  }
  // The ratios computed from the file are never negative, so -1 cannot be confused with a measured
  // multiplier. It is set after the walk so that no later record of this heap overwrites it.
  if (wbi == 0 && D.Model == "Canon EOS D30") D.CameraRed = -1;
}

// ---- other headers -------------------------------------------------------------------

void parse_rollei_header(TIXRawDecoder& D) {
  raw_seek(D, 0);
  std::int64_t tx = 0, ty = 0;
  // One byte longer than a record, so the text stays terminated even when all 128 bytes are used.
  char rec[129];
  for (;;) {
    std::memset(rec, 0, sizeof rec);
    if (raw_read_some(D, rec, 128) <= 0) break;
    const std::string line(rec, strnlen(rec, 128));
    const std::size_t eq = line.find('=');
    // A line without '=' becomes a key with an empty value, which strtoll turns into 0.
    const std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
    const std::int64_t number = std::strtoll(value.c_str(), nullptr, 10);
    // The keys are compared with their padding blanks, as the header stores them; "X" without the
    // two blanks would not match.
    if (key == "HDR") D.DataOffset = number;
    else if (key == "X  ") D.RawWidth = std::int32_t(number);
    else if (key == "Y  ") D.RawHeight = std::int32_t(number);
    else if (key == "TX ") tx = number;
    else if (key == "TY ") ty = number;
    if (begins(line, "EOHD")) break;
  }
  // The raw data follows a smaller TX by TY picture of two bytes per pixel. With HDR 2048, TX 160
  // and TY 120, the data starts at 2048 + 38400 = 40448. The sum waits for the end of the loop
  // because the lines may come in any order.
  D.DataOffset += tx * ty * 2;
  D.Make = "Rollei";
  D.Model = "d530flex";
}

bool nikon_data_is_compressed(TIXRawDecoder& D) {
  // Expects Model without the maker's name, so it may only be called after identify_camera has
  // shortened the names.
  if (D.Compression != 34713) return false;
  if (D.Model != "D100") return true;
  std::uint8_t test[256] = {};
  raw_seek(D, D.DataOffset);
  raw_read_some(D, test, 256);
  // For this model the tag alone does not decide. Bytes 15, 31 and so on up to 255 are checked: if
  // all sixteen are zero, the data counts as packed, otherwise as compressed. Bytes missing from a
  // short file stay zero and count towards packed.
  for (int i = 15; i < 256; i += 16)
    if (test[i]) return true;
  return false;
}

bool coolpix_e990_test(TIXRawDecoder& D) {
  std::uint8_t buf[2000] = {};
  int count[256] = {};
  raw_seek(D, 2383920);
  raw_read_some(D, buf, 2000);
  for (std::uint8_t b : buf) ++count[b];
  // Each of the four byte values repeats one 2-bit pattern. More than 400 of any one among the
  // 2000 bytes decides for true. The buffer starts zeroed, so a read that yields fewer than 1600
  // bytes also returns true.
  return count[0x00] > 400 || count[0x55] > 400 || count[0xAA] > 400 || count[0xFF] > 400;
}

bool coolpix_e2100_test(TIXRawDecoder& D) {
  raw_seek(D, 0);
  std::uint8_t t[12];
  for (int i = 0; i < 1024; ++i) {
    // Clearing the group each time means that a file which ends too early fails the test, instead
    // of passing on bytes left from the previous group.
    std::memset(t, 0, sizeof t);
    raw_read_some(D, t, 12);
    // Each 12-byte group must have bits 4 and 5 set in bytes 2, 4, 7 and 9, and bits 0 and 1 set
    // in bytes 1, 6, 8 and 11. One group that breaks the pattern among the 1024 settles it.
    if ((((t[2] & t[4] & t[7] & t[9]) >> 4) & t[1] & t[6] & t[8] & t[11] & 3) != 3) return false;
  }
  return true;
}

bool dimage_z2_test(TIXRawDecoder& D) {
  std::uint8_t tail[424] = {};
  // A file shorter than the tail is read from its start. Only bytes really received are checked
  // afterwards.
  raw_seek(D, std::max<std::int64_t>(0, D.FileSize - 424));
  const int got = raw_read_some(D, tail, 424);
  for (int i = 0; i < got; ++i)
    if (tail[i]) return true;
  return false;
}

// ---- the camera table ----------------------------------------------------------------

namespace {

using D_t = TIXRawDecoder;

void gains(D_t& D, float G0, float G1, float G2, float G3) {
  // A zero argument means "leave this channel alone", so it keeps the 1 that identify_camera set.
  // For example, gains(D, 1.42f, 0, 1.25f, 0) changes only channels 0 and 2.
  if (G0) D.ChannelGain[0] = G0;
  if (G1) D.ChannelGain[1] = G1;
  if (G2) D.ChannelGain[2] = G2;
  if (G3) D.ChannelGain[3] = G3;
}

// Takes the height first, then the width. This is the active area; RawWidth and RawHeight are
// separate, and identify_camera copies the active size into them only if they are still 0.
void size(D_t& D, int H, int W) {
  D.Height = H;
  D.Width = W;
}

void konica_common(D_t& D, std::int64_t BalanceAt) {
  D.Loader = &unpacked_be_shl4;
  D.WhiteLevel = 15856;
  // Must be set before the four values below are read, since those reads follow D.ByteOrder.
  D.ByteOrder = 0x4D4D;
  if (BalanceAt >= 0) raw_seek(D, BalanceAt);
  const double a = read_order16(D), b = read_order16(D), c = read_order16(D), d = read_order16(D);
  // The values alternate, so the pairs are first with third for red and second with fourth for
  // blue.
  set_ratio(D.CameraRed, a, c);
  set_ratio(D.CameraBlue, b, d);
  gains(D, 1.42f, 0, 1.25f, 0);
}


void kodak_rows(D_t& D) {
  // Set before the rows run because some of them replace it, for instance with 0 for single-colour
  // models.
  D.Filters = 0x61616161;
  struct KodakRow {
    const char* Model;
    int Kind;  // 0 exact model, 1 model ignoring case, 2 first six characters of Model2
    void (*Apply)(D_t&);
  };
  static const KodakRow rows[] = {
      {"NC2000F", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 1; D.CurveLength = 176; gains(D, 1.509f, 0, 2.686f, 0); }},
      {"EOSDCS3B", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 2; gains(D, 1.629f, 0, 2.767f, 0); }},
      {"EOSDCS1", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 2; gains(D, 1.386f, 0, 2.405f, 0); }},
      {"DCS315C", 0, [](D_t& D) { D.Black = 32; gains(D, 0, 1.068f, 1.036f, 0); }},
      {"DCS330C", 0, [](D_t& D) { D.Black = 32; gains(D, 0, 1.012f, 1.804f, 0); }},
      {"DCS420", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 2; gains(D, 1.327f, 0, 2.074f, 0); }},
      {"DCS460", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 2; gains(D, 1.724f, 0, 2.411f, 0); }},
      {"DCS460A", 0, [](D_t& D) { D.Width -= 4; D.LeftMargin = 2; D.Colors = 1; D.Filters = 0; }},
      {"DCS520C", 0, [](D_t& D) { D.Black = 720; gains(D, 1.006f, 0, 1.858f, 0); }},
      {"DCS560C", 0, [](D_t& D) { D.Black = 750; gains(D, 0, 1.053f, 1.703f, 0); }},
      {"DCS620C", 0, [](D_t& D) { D.Black = 720; gains(D, 0, 1.002f, 1.818f, 0); }},
      {"DCS62$", 0, [](D_t& D) { D.Black = 740; gains(D, 1.486f, 0, 1.28f, 0); D.IsCMY = true; }},
      {"DCS660C", 0, [](D_t& D) { D.Black = 855; gains(D, 1.156f, 0, 1.626f, 0); }},
      {"DCS660M", 0, [](D_t& D) { D.Black = 855; D.Colors = 1; D.Filters = 0; }},
      {"DCS72$", 0, [](D_t& D) { gains(D, 1.35f, 0, 1.18f, 0); D.IsCMY = true; }},
      {"DCS760C", 0, [](D_t& D) { gains(D, 1.06f, 0, 1.72f, 0); }},
      {"DCS760M", 0, [](D_t& D) { D.Colors = 1; D.Filters = 0; }},
      {"ProBack", 0, [](D_t& D) { gains(D, 1.06f, 0, 1.385f, 0); }},
      {"PB645C", 2, [](D_t& D) { gains(D, 1.0497f, 0, 1.3306f, 0); }},
      {"PB645H", 2, [](D_t& D) { gains(D, 1.201f, 0, 1.5061f, 0); }},
      {"PB645M", 2, [](D_t& D) { gains(D, 1.01755f, 0, 1.5424f, 0); }},
      {"DCS Pro 14n", 1, [](D_t& D) { gains(D, 0, 1.0323f, 1.258f, 0); }},
      {"DCS Pro 14nx", 1, [](D_t& D) { gains(D, 1.336f, 0, 1.3155f, 0); }},
      {"DCS Pro SLR/c", 1, [](D_t& D) { gains(D, 1.425f, 0, 1.293f, 0); }},
      {"DCS Pro SLR/n", 1, [](D_t& D) { gains(D, 1.324f, 0, 1.483f, 0); }},
  };
  for (const KodakRow& r : rows) {
    // Model2 is compared by its first six characters only, so a longer text still matches. Exact
    // rows do not match on a prefix: "DCS460" does not catch "DCS460A".
    const bool hit = r.Kind == 0   ? D.Model == r.Model
                     : r.Kind == 1 ? upper(D.Model) == upper(r.Model)
                                   : D.Model2.compare(0, 6, r.Model) == 0;
    if (hit) {
      r.Apply(D);
      break;
    }
  }
  // Runs for each Kodak file, whether or not a row matched. Case 32867 sets no loader, so
  // identify_camera refuses such a file unless one of the model branches further down supplies
  // one.
  switch (D.Compression) {
    case 0:
    case 1: D.Loader = &kodak_easy; break;
    case 7: D.Loader = &jpeg_lossless; break;
    case 32867: break;
    case 65000:
      if (D.Photometric == 32803) {
        D.Loader = &kodak_blockdiff;
      } else {
        D.Loader = &kodak_ycc;
        // Both sides are rounded up to even numbers, so 1013 becomes 1014. Filters 0 marks data
        // without a colour filter pattern.
        D.Height = (D.Height + 1) & ~1;
        D.Width = (D.Width + 1) & ~1;
        D.Filters = 0;
      }
      break;
    // The flag is needed because Apply returns nothing: identify_camera checks it right after the
    // table and gives up. The model branches below are skipped.
    default: D.TableRefused = true; return;
  }
  // These cameras write two sizes of picture that only the file size tells apart: 62464 bytes
  // gives 249 columns, 124928 gives 501. The stored rows are 256 and 512 wide.
  const auto small_size = [](D_t& D) { size(D, 242, D.FileSize < 100000 ? 249 : 501); };
  if (D.Model == "DC20") {
    small_size(D);
    D.RawWidth = D.FileSize < 100000 ? 256 : 512;
    // Derived from the row width just set, so it comes to 257 or 513.
    D.DataOffset = D.RawWidth + 1;
    D.Colors = 4;
    D.Filters = 0x8D8D8D8D;
    dc20_colour_matrix(D, 0.5f);
    gains(D, 0, 1.179f, 1.209f, 1.036f);
    D.Loader = &kodak_easy;
  } else if (D.Model.find("DC25") != std::string::npos) {
    D.Model = "DC25";
    small_size(D);
    const bool small = D.FileSize < 100000;
    D.RawWidth = small ? 256 : 512;
    D.DataOffset = small ? 15681 : 15937;
    D.Colors = 4;
    D.Filters = 0xB4B4B4B4;
    D.Loader = &kodak_easy;
  } else if (D.Model == "Digital Camera 40") {
    D.Model = "DC40";
    size(D, 512, 768);
    D.DataOffset = 1152;
    D.Loader = &kodak_dc40;
  } else if (D.Model.find("DC50") != std::string::npos) {
    D.Model = "DC50";
    size(D, 512, 768);
    D.DataOffset = 19712;
    D.Loader = &kodak_dc40;
  } else if (D.Model.find("DC120") != std::string::npos) {
    D.Model = "DC120";
    size(D, 976, 848);
    // Compression 7 keeps the lossless JPEG loader chosen in the switch; other accepted values are
    // replaced here.
    if (D.Compression != 7) D.Loader = &dc120_shuffled;
  }
}

// Match only looks at the decoder; Apply changes it and may read from the file. Both are plain
// function pointers, so the lambdas in the table must not capture anything.
struct TCameraRow {
  bool (*Match)(const D_t&);
  void (*Apply)(D_t&);
};

// Compares the model name alone, after identify_camera has removed the maker's name and trailing
// blanks. CANON_RAW instead selects by stored row width, so one row can serve several models.
#define MODEL(name) [](const D_t& D) { return D.Model == name; }
#define MODEL2(a, b) [](const D_t& D) { return D.Model == a || D.Model == b; }
#define CANON_RAW(w) [](const D_t& D) { return D.IsCanon && D.RawWidth == w; }

// Ignores case because the makers list keeps "MINOLTA" and "Minolta" as two separate names.
bool minolta(const D_t& D) { return upper(D.Make) == "MINOLTA"; }

// Walked top to bottom; the first row that matches applies and ends the walk.
const TCameraRow kCameraTable[] = {
    {MODEL("PowerShot 600"),
     [](D_t& D) { size(D, 613, 854); D.Colors = 4; D.Filters = 0xE1E4E1E4; gains(D, 1.137f, 1.257f, 0, 0); D.Loader = &powershot600; }},
    {MODEL2("PowerShot A5", "PowerShot A5 Zoom"),
     [](D_t& D) {
       // RawWidth has to be at least Width plus LeftMargin or identify_camera refuses the file.
       // Here 992 leaves 32 columns beyond the active 960.
       size(D, 776, 960); D.RawWidth = 992; D.Colors = 4; D.Filters = 0x1E4E1E4E;
       gains(D, 1.5842f, 1.2966f, 1.0419f, 0); D.Loader = &powershot_a5;
     }},
    {MODEL("PowerShot A50"),
     [](D_t& D) {
       size(D, 968, 1290); D.RawWidth = 1320; D.Colors = 4; D.Filters = 0x1B4E4B1E;
       gains(D, 1.75f, 1.381f, 0, 1.182f); D.Loader = &powershot_a5;
     }},
    {MODEL("PowerShot Pro70"),
     [](D_t& D) {
       size(D, 1024, 1552); D.Colors = 4; D.Filters = 0x1E4B4E1B; gains(D, 1.389f, 1.343f, 0, 1.034f);
       D.Loader = &powershot_a5;
     }},
    {MODEL("PowerShot Pro90 IS"),
     [](D_t& D) { D.Width = 1896; D.Colors = 4; D.Filters = 0xB4B4B4B4; gains(D, 1.496f, 1.509f, 0, 1.009f); }},
    {CANON_RAW(2144),
     [](D_t& D) {
       size(D, 1550, 2088); D.TopMargin = 8; D.LeftMargin = 4;
       // Models with the same row width can still differ in their colour filters: this one has
       // four colours, while the others keep the default three.
       if (D.Model == "PowerShot G1") {
         D.Colors = 4; D.Filters = 0xB4B4B4B4; gains(D, 1.446f, 1.405f, 1.016f, 0);
       } else {
         gains(D, 1.785f, 0, 1.266f, 0);
       }
     }},
    {CANON_RAW(2224), [](D_t& D) { size(D, 1448, 2176); D.TopMargin = 6; D.LeftMargin = 48; gains(D, 1.592f, 0, 1.261f, 0); }},
    {CANON_RAW(2376),
     [](D_t& D) {
       size(D, 1720, 2312); D.TopMargin = 6; D.LeftMargin = 12;
       if (D.Model == "PowerShot G2" || D.Model == "PowerShot S40") gains(D, 1.965f, 0, 1.208f, 0);
       else gains(D, 1.855f, 0, 1.339f, 0);
     }},
    {CANON_RAW(2672), [](D_t& D) { size(D, 1960, 2616); D.TopMargin = 6; D.LeftMargin = 12; gains(D, 1.895f, 0, 1.403f, 0); }},
    {CANON_RAW(3152),
     [](D_t& D) {
       size(D, 2056, 3088); D.TopMargin = 12; D.LeftMargin = 64; D.WhiteLevel = 16000;
       if (D.Model == "EOS Kiss Digital") gains(D, 1.882f, 0, 1.094f, 0);
       else gains(D, 2.242f, 0, 1.245f, 0);
     }},
    {CANON_RAW(3160), [](D_t& D) { size(D, 2328, 3112); D.TopMargin = 12; D.LeftMargin = 44; gains(D, 1.85f, 0, 1.53f, 0); }},
    {CANON_RAW(3344), [](D_t& D) { size(D, 2472, 3288); D.TopMargin = 6; D.LeftMargin = 4; gains(D, 1.621f, 0, 1.528f, 0); }},
    {MODEL("EOS-1D"), [](D_t& D) { size(D, 1662, 2496); D.DataOffset = 288912; gains(D, 1.976f, 0, 1.282f, 0); }},
    {MODEL("EOS-1DS"),
     [](D_t& D) { size(D, 2718, 4082); D.DataOffset = 289168; D.WhiteLevel = 14464; gains(D, 1.66f, 0, 1.13f, 0); }},
    {MODEL2("EOS-1D Mark II", "EOS 20D"),
     [](D_t& D) {
       D.RawHeight = 2360; D.RawWidth = 3596; D.TopMargin = 12; D.LeftMargin = 74;
       // The active area is what the margins leave, so they must be set first: 2360 - 12 = 2348
       // rows and 3596 - 74 = 3522 columns.
       size(D, D.RawHeight - D.TopMargin, D.RawWidth - D.LeftMargin);
       D.Filters = 0x94949494; gains(D, 1.95f, 0, 1.36f, 0);
     }},
    {MODEL("EOS-1Ds Mark II"),
     [](D_t& D) {
       D.RawHeight = 3349; D.RawWidth = 5108; D.TopMargin = 13; D.LeftMargin = 98;
       size(D, D.RawHeight - D.TopMargin, D.RawWidth - D.LeftMargin);
       D.Filters = 0x94949494; D.WhiteLevel = 14848; gains(D, 1.609f, 0, 1.848f, 0);
     }},
    {MODEL("EOS D2000C"), [](D_t& D) { D.Black = 800; gains(D, 0, 0, 1.25f, 0); }},
    {MODEL("D1"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 0.838f, 0, 1.095f, 0); }},
    {MODEL("D1H"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 2.301f, 0, 1.129f, 0); }},
    {MODEL("D1X"), [](D_t& D) { D.Width = 4024; D.YMag = 2; D.Filters = 0x16161616; gains(D, 1.91f, 0, 1.22f, 0); }},
    {MODEL("D100"),
     [](D_t& D) {
       // Depends on the loader chosen before the table walk: the tag says compressed, yet the
       // content test found packed data. The rows are then longer; a width of 3034 would become
       // 3037, with 3040 stored columns.
       if (D.Compression == 34713 && D.Loader == &nikon_packed) {
         D.Width += 3;
         D.RawWidth = D.Width + 3;
       }
       D.Filters = 0x61616161; D.WhiteLevel = 15632; gains(D, 2.374f, 0, 1.677f, 0);
     }},
    {MODEL("D2H"), [](D_t& D) { D.Width = 2482; D.LeftMargin = 6; D.Filters = 0x49494949; gains(D, 2.8f, 0, 1.2f, 0); }},
    {MODEL("D70"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 2.043f, 0, 1.625f, 0); }},
    {MODEL("E950"),
     [](D_t& D) {
       size(D, 1203, 1616); D.Colors = 4; D.Filters = 0x4B4B4B4B; gains(D, 1.18193f, 0, 1.16452f, 1.1725f);
       D.Loader = &coolpix_e950; coolpix_e950_matrix(D);
     }},
    {MODEL("E990"),
     [](D_t& D) {
       size(D, 1540, 2064); D.Colors = 4;
       // Two models share one file size, so the size table names both E990 and the content
       // decides. The second branch corrects the model name.
       if (coolpix_e990_test(D)) {
         D.Filters = 0xB4B4B4B4; gains(D, 1.196f, 1.246f, 1.018f, 0); coolpix_e950_matrix(D);
       } else {
         D.Model = "E995"; D.Filters = 0xE1E1E1E1; gains(D, 1.253f, 1.178f, 0, 1.035f);
       }
     }},
    {MODEL("E2100"),
     [](D_t& D) {
       D.Width = 1616;
       // Again one file size stands for two models; they differ in height, colours and loader.
       if (coolpix_e2100_test(D)) {
         D.Height = 1206; gains(D, 1.945f, 0, 1.04f, 0); D.Loader = &coolpix_e2100;
       } else {
         D.Height = 1204; D.Model = "E2500"; D.Colors = 4; D.Filters = 0x4B4B4B4B; gains(D, 1.3f, 1.3f, 0, 1.148f);
       }
     }},
    {MODEL("E4300"),
     [](D_t& D) {
       size(D, 1710, 2288); D.Filters = 0x16161616;
       // Changing Make here does not bring the Minolta rows into play, because the walk ends with
       // this row. The loader set here replaces the Nikon one chosen earlier.
       if (dimage_z2_test(D)) { D.Make = "Minolta"; D.Model = "DiMAGE Z2"; D.Loader = &coolpix_e2100; }
     }},
    {MODEL("E4500"),
     [](D_t& D) { size(D, 1708, 2288); D.Colors = 4; D.Filters = 0xB4B4B4B4; gains(D, 1.3f, 1.3f, 0, 1.148f); }},
    {MODEL2("E5000", "E5700"), [](D_t& D) { D.Colors = 4; D.Filters = 0xB4B4B4B4; gains(D, 1.3f, 1.3f, 0, 1.148f); }},
    {MODEL("E5400"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 1.7f, 0, 1.344f, 0); }},
    {MODEL2("E8700", "E8800"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 2.131f, 0, 1.3f, 0); }},
    {MODEL("FinePixS2Pro"),
     [](D_t& D) { size(D, 3584, 3583); D.Filters = 0x61616161; D.Black = 512; gains(D, 1.424f, 0, 1.718f, 0); D.Loader = &finepix_s2; }},
    {MODEL("FinePix S5000"),
     [](D_t& D) {
       size(D, 2499, 2500); D.Filters = 0x49494949; D.WhiteLevel = 63488; gains(D, 1.639f, 0, 1.438f, 0);
       D.Loader = &finepix_s5000;
     }},
    {MODEL("FinePix S7000"),
     [](D_t& D) {
       size(D, 3587, 3588); D.Filters = 0x49494949; D.WhiteLevel = 63488; gains(D, 1.62f, 0, 1.38f, 0);
       D.Loader = &finepix_s7000;
     }},
    {MODEL("FinePix E550"),
     [](D_t& D) {
       size(D, 3587, 3588); D.Filters = 0x49494949; D.WhiteLevel = 63488; gains(D, 1.45f, 0, 1.25f, 0);
       D.Loader = &finepix_s7000;
     }},
    {MODEL2("FinePix F700", "FinePix S20Pro"),
     [](D_t& D) {
       size(D, 2523, 2524); D.Filters = 0x49494949; D.WhiteLevel = 15872; gains(D, 1.639f, 0, 1.438f, 0);
       D.Loader = &finepix_f700;
     }},
    {MODEL("Digital Camera KD-400Z"),
     [](D_t& D) { size(D, 1712, 2312); D.RawWidth = 2336; D.DataOffset = 4034; konica_common(D, 2032); }},
    {MODEL("Digital Camera KD-510Z"),
     [](D_t& D) {
       size(D, 1956, 2607); D.RawWidth = 2624; D.DataOffset = 4032; D.Filters = 0x61616161; konica_common(D, 2032);
     }},
    {[](const D_t& D) { return minolta(D) && begins(D.Model, "DiMAGE A"); },
     [](D_t& D) {
       // The prefix "DiMAGE A" has eight characters, so index 8 is the digit after it; the length
       // test protects names that stop there. This row and the next stand above the general
       // Minolta row, which would otherwise take these models.
       D.WhiteLevel = D.Model.size() > 8 && D.Model[8] == '1' ? 15916 : 16380;
       gains(D, 1.42f, 0, 1.25f, 0); D.Loader = &bitpacked12;
     }},
    {[](const D_t& D) { return minolta(D) && begins(D.Model, "DiMAGE G"); },
     [](D_t& D) {
       const char k = D.Model.size() > 8 ? D.Model[8] : 0;
       std::int64_t balance = -1;
       if (k == '4') { size(D, 1716, 2304); D.DataOffset = 5056; balance = 2078; }
       else if (k == '5') { size(D, 1956, 2607); D.RawWidth = 2624; D.DataOffset = 4016; balance = 1936; }
       else if (k == '6') { size(D, 2136, 2848); D.DataOffset = 4032; balance = 2030; }
       D.Filters = 0x61616161;
       konica_common(D, balance);
     }},
    {minolta, [](D_t& D) { D.WhiteLevel = 15860; gains(D, 1.42f, 0, 1.25f, 0); D.Loader = &unpacked_be_shl2; }},
    {MODEL("*ist D"),
     [](D_t& D) { size(D, 2024, 3040); D.DataOffset = 65536; gains(D, 1.76f, 1.07f, 0, 0); D.Loader = &unpacked_be_shl2; }},
    {MODEL("Optio S"),
     [](D_t& D) { size(D, 1544, 2068); D.RawWidth = 3136; gains(D, 1.506f, 0, 1.152f, 0); D.Loader = &bitpacked12; }},
    {MODEL("Optio S4"),
     [](D_t& D) { size(D, 1737, 2324); D.RawWidth = 3520; gains(D, 1.308f, 0, 1.275f, 0); D.Loader = &bitpacked12; }},
    {[](const D_t& D) { return D.Make == "Phase One"; },
     [](D_t& D) {
       // The stored height identifies the back. An unlisted height keeps the full stored size, no
       // margins and an empty model name unless one was read.
       switch (D.RawHeight) {
         case 2060: size(D, 2048, 3080); D.TopMargin = 5; D.LeftMargin = 22; D.Model = "LightPhase"; gains(D, 1.331f, 0, 1.154f, 0); break;
         case 2682: size(D, 2672, 4012); D.TopMargin = 5; D.LeftMargin = 26; D.Model = "H10"; break;
         case 4128: size(D, 4098, 4098); D.TopMargin = 20; D.LeftMargin = 26; D.Model = "H20"; gains(D, 1.963f, 0, 1.43f, 0); break;
         case 5488: size(D, 5458, 4098); D.TopMargin = 20; D.LeftMargin = 26; D.Model = "H25"; gains(D, 2.8f, 0, 1.2f, 0); break;
         default: break;
       }
       // An odd top margin starts the active area on the other kind of filter row, so the two
       // nibbles of the pattern swap: margin 5 gives 0x94949494, margin 20 gives 0x49494949.
       D.Filters = (D.TopMargin & 1) ? 0x94949494 : 0x49494949;
       D.WhiteLevel = 65535;
       D.Loader = &phaseone_scrambled;
     }},
    {MODEL("Ixpress"),
     [](D_t& D) {
       size(D, 4084, 4080); D.Filters = 0x49494949; D.WhiteLevel = 65535; gains(D, 1.963f, 0, 1.43f, 0);
       D.Loader = &imacon_ixpress;
     }},
    {[](const D_t& D) { return D.Make == "Sinar" && std::memcmp(D.Head, "8BPS", 4) == 0; },
     [](D_t& D) {
       // The size is taken from the Photoshop header, which holds the height at byte 14 and the
       // width at 18; the size table supplied only the make.
       D.Height = std::int32_t(get32_at(D, 14));
       D.Width = std::int32_t(get32_at(D, 18));
       D.DataOffset = 68; D.Filters = 0x61616161; D.WhiteLevel = 65535; D.Loader = &unpacked_be;
     }},
    {[](const D_t& D) { return D.Make == "Leaf"; },
     [](D_t& D) {
       // An upright picture has a different filter pattern from the default one, which stays for
       // the others.
       if (D.Height > D.Width) D.Filters = 0x16161616;
       D.WhiteLevel = 65535; gains(D, 1.1629f, 0, 1.3556f, 0); D.Loader = &unpacked_be;
     }},
    {MODEL2("DIGILUX 2", "DMC-LC1"),
     [](D_t& D) { size(D, 1928, 2568); D.DataOffset = 1024; gains(D, 1.883f, 0, 1.367f, 0); D.Loader = &unpacked_le_shr2; }},
    {MODEL("E-1"), [](D_t& D) { D.Filters = 0x61616161; gains(D, 1.57f, 0, 1.48f, 0); D.Loader = &unpacked_le_shr2; }},
    {MODEL("E-10"), [](D_t& D) { gains(D, 1.43f, 0, 1.77f, 0); D.Loader = &unpacked_be_shr2; }},
    {[](const D_t& D) { return begins(D.Model, "E-20"); },
     [](D_t& D) { D.Black = 640; gains(D, 1.43f, 0, 1.77f, 0); D.Loader = &unpacked_be_shr2; }},
    {MODEL("C5050Z"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 1.533f, 0, 1.88f, 0); D.Loader = &olympus_interlaced; }},
    {MODEL("C5060WZ"), [](D_t& D) { gains(D, 2.285f, 0, 1.023f, 0); D.Loader = &olympus_interlaced; }},
    {MODEL("C8080WZ"), [](D_t& D) { D.Filters = 0x16161616; gains(D, 2.335f, 0, 1.323f, 0); D.Loader = &olympus_interlaced; }},
    {MODEL("N DIGITAL"),
     [](D_t& D) {
       size(D, 2047, 3072); D.DataOffset = 6656; D.Filters = 0x61616161; gains(D, 1.366f, 0, 1.251f, 0);
       D.Loader = &bitpacked12;
     }},
    {MODEL("DSC-F828"),
     [](D_t& D) {
       size(D, 2460, 3288); D.RawWidth = 3360; D.LeftMargin = 5; D.Colors = 4; D.Filters = 0xB4B4B4B4;
       gains(D, 1.512f, 1.02f, 1.405f, 0); D.Loader = &sony_f828; sony_f828_matrix(D);
     }},
    // Kodak files take their own rows; the rows below are for every other make.
    {is_kodak, kodak_rows},
    {[](const D_t& D) { return D.Make == "Rollei"; },
     [](D_t& D) {
       // The wider layout fills its stored rows exactly: 2560 + 8 = 2568. One more column of
       // margin would make identify_camera refuse the file.
       if (D.RawWidth == 1316) { size(D, 1030, 1300); D.TopMargin = 1; D.LeftMargin = 6; }
       else if (D.RawWidth == 2568) { size(D, 1960, 2560); D.TopMargin = 2; D.LeftMargin = 8; }
       D.Filters = 0x16161616; gains(D, 1.8f, 0, 1.3f, 0); D.Loader = &rollei_10bit;
     }},
    {[](const D_t& D) { return D.Make == "SIGMA"; },
     [](D_t& D) {
       if (D.RawHeight == 763) { D.Height = 756; D.TopMargin = 2; }
       else if (D.RawHeight == 1531) { D.Height = 1514; D.TopMargin = 7; }
       if (D.RawWidth == 1152) { D.Width = 1136; D.LeftMargin = 8; }
       else if (D.RawWidth == 2304) { D.Width = 2271; D.LeftMargin = 17; }
       // Detects pictures stored with half the rows. 756 rows by 2271 columns gives 1512 < 2271,
       // so rows count double; 1514 by 2271 gives 3028 and stays as it is. The 64-bit product
       // avoids overflow with a damaged height.
       if (2 * std::int64_t(D.Height) < D.Width) D.YMag = 2;
       D.Filters = 0; D.WhiteLevel = 5600; gains(D, 1.179f, 0, 0.713f, 0);
       // Multiplies the gains set on the line before, giving about 2.44 and 1.64, so the order of
       // the two lines matters.
       if (D.Model == "SD10") { D.ChannelGain[0] *= 2.07f; D.ChannelGain[2] *= 2.3f; }
       D.Loader = &foveon_x3; D.IsFoveon = true; foveon_colour_matrix(D);
     }},
    {MODEL("PC-CAM 600"),
     [](D_t& D) { size(D, 768, 1024); D.DataOffset = 1024; D.Filters = 0x49494949; gains(D, 1.14f, 0, 2.73f, 0); D.Loader = &eight_bit; }},
    {MODEL("QV-2000UX"), [](D_t& D) { size(D, 1208, 1632); D.DataOffset = 3264; D.Loader = &eight_bit; }},
    {MODEL("QV-3*00EX"), [](D_t& D) { size(D, 1546, 2070); D.RawWidth = 2080; D.Loader = &eight_bit; }},
    {MODEL("QV-4000"), [](D_t& D) { size(D, 1700, 2260); D.Loader = &unpacked_be_shr2; }},
    {MODEL("QV-5700"), [](D_t& D) { size(D, 1924, 2576); D.Loader = &qv5700_10bit; }},
    {MODEL("EX-P600"),
     [](D_t& D) { size(D, 2142, 2844); D.RawWidth = 4288; gains(D, 2.356f, 1.069f, 0, 0); D.Loader = &bitpacked12; }},
    {[](const D_t& D) { return D.Make == "Nucore"; }, [](D_t& D) { D.Filters = 0x61616161; D.Loader = &nucore; }},
};

#undef MODEL
#undef MODEL2
#undef CANON_RAW

// For files whose header says nothing useful: an exact length in bytes stands for a camera. The
// names are written as the camera table expects them.
struct TSizeRow {
  std::int64_t Size;
  const char* Make;
  const char* Model;
};
const TSizeRow kSizeTable[] = {
    {62464, "Kodak", "DC20"},        {124928, "Kodak", "DC20"},          {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},     {4771840, "NIKON", "E990"},         {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},     {787456, "Creative", "PC-CAM 600"}, {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"}, {6218368, "Casio", "QV-5700"},      {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},   {4841984, "Pentax", "Optio S"},     {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

// Removes blanks only. Names padded to a fixed width would otherwise fail the exact comparisons in
// the camera table.
void trim_trailing(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

void nucore_step(TIXRawDecoder& D, std::int64_t Offset) {
  D.Make = "Nucore";
  D.ByteOrder = 0x4949;
  // The read at byte 10 leaves the stream at 14. Skipping one 32-bit field brings it to the width
  // at 18 and the height at 22, so these reads must stay in this order.
  D.DataOffset = Offset + get32_at(D, 10);
  read_order32(D);
  D.RawWidth = std::int32_t(read_order32(D));
  D.RawHeight = std::int32_t(read_order32(D));
  // Applies to the model "BMQ", whose caller passes an Offset of 4096; for this width that amount
  // is taken off again.
  if (begins(D.Model, "B") && D.RawWidth == 2597) {
    D.RawWidth = 2598;
    D.DataOffset -= 4096;
  }
}

}  // namespace

// Expects the names, defaults and make-specific loader to be in place. When no row matches, those
// remain, so a make without a loader of its own is refused afterwards.
void apply_camera_table(TIXRawDecoder& D) {
  for (const TCameraRow& row : kCameraTable)
    if (row.Match(D)) {
      row.Apply(D);
      return;
    }
}

// Returns 0 when the camera is known and D is ready for its loader, 1 when it is not. The steps
// build on each other: reset, container, names, defaults, table, checks, colour setup.
int identify_camera(TIXRawDecoder& D) {
  D.TableRefused = false;

  // Clears what an earlier file may have left in the decoder. Parsing depends on it: the CIFF walk
  // tests CameraRed for 0, and several branches below fill only some of these fields.
  D.RawHeight = D.RawWidth = 0;
  D.Make.clear();
  D.Model.clear();
  D.Model2.clear();
  std::memset(D.WhitePatch, 0, sizeof D.WhitePatch);
  D.CameraRed = D.CameraBlue = 0;
  D.DataOffset = D.CurveOffset = 0;
  D.Compression = 0;
  D.SkipAfterFF = false;

  raw_seek(D, 0);
  std::uint8_t order[2];
  raw_read_exact(D, order, 2);
  D.ByteOrder = std::uint16_t((order[0] << 8) | order[1]);
  // The header length at byte 2 is meaningful only for the CIFF branch; it is read in the order
  // taken from the first two bytes.
  const std::int64_t hlen = read_order32(D);
  // Zeroed first so that a file shorter than 32 bytes is compared against zeros, not against the
  // previous header.
  std::memset(D.Head, 0, sizeof D.Head);
  raw_seek(D, 0);
  raw_read_some(D, D.Head, 32);
  D.FileSize = D.Stream->Size();
  // One budget for all directories of the file. A file of 1200000 bytes gets 200000 + 1024
  // entries, while very large files stop at 1048576.
  D.EntriesLeft = entries_for(D.FileSize);
  const std::uint8_t* head = D.Head;

  // The mark may stand anywhere in the first 32 bytes, and its position becomes the start of the
  // data. The other formats are tried only if it is absent.
  const void* phase = memmem(head, 32, "MMMMRawT", 8);
  if (phase) {
    D.Make = "Phase One";
    D.DataOffset = static_cast<const std::uint8_t*>(phase) - head;
    raw_seek(D, D.DataOffset + 8);
    const std::int64_t skip = read_order32(D);
    raw_skip(D, skip + 136);
    D.RawWidth = std::int32_t(read_order32(D));
    raw_skip(D, 12);
    D.RawHeight = std::int32_t(read_order32(D));
  } else if (D.ByteOrder == 0x4949 || D.ByteOrder == 0x4D4D) {
    if (std::memcmp(head + 6, "HEAPCCDR", 8) == 0) {
      D.DataOffset = hlen;
      // The outermost heap runs from the end of the header to the end of the file, since its table
      // position lies in the last four bytes.
      parse_ciff_heap(D, hlen, D.FileSize - hlen);
    } else {
      parse_tiff_ifds(D, 0);
      // Without a stored width no raw sub-directory was found, so this is some other picture from
      // the same maker. An empty Make leads to refusal below.
      if (begins(D.Make, "NIKON") && D.RawWidth == 0) D.Make.clear();
    }
  } else if (std::memcmp(head, "\0MRM", 4) == 0) {
    // Has to come first: it sets the byte order from the embedded TIFF header, and the reads that
    // follow use it. The data offset and size are set afterwards, so they override whatever the
    // directories gave.
    parse_tiff_ifds(D, 48);
    D.DataOffset = std::int64_t(get32_at(D, 4)) + 8;
    D.RawHeight = std::int32_t(get16_at(D, 24));
    D.RawWidth = std::int32_t(get16_at(D, 26));
    raw_seek(D, 12);
    // Steps over two blocks, each led by its length, to reach the four balance values. The blue
    // pair is stored the other way round, hence d / c.
    raw_skip(D, std::int64_t(read_order32(D)) + 4);
    raw_skip(D, std::int64_t(read_order32(D)) + 12);
    const double a = read_order16(D), b = read_order16(D), c = read_order16(D), d = read_order16(D);
    set_ratio(D.CameraRed, a, b);
    set_ratio(D.CameraBlue, d, c);
  } else if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 &&
             std::memcmp(head + 6, "Exif", 4) == 0) {
    const std::int64_t l = get16_at(D, 4);
    std::uint8_t b = 0;
    // In an ordinary JPEG another marker, starting with 0xFF, follows the Exif segment. Any other
    // byte there suggests raw data, and only then is the TIFF header at byte 12 parsed. Otherwise
    // Make stays empty and the file is refused.
    raw_seek(D, 4 + l);
    if (raw_read_some(D, &b, 1) == 1 && b != 0xFF) parse_tiff_ifds(D, 12);
  } else if (head[0] == 'B' && head[1] == 'M') {
    // The resolution fields of the bitmap header set these files apart; other bitmaps leave Make
    // empty.
    if (IXGetLE32(head + 38) == 2834 && IXGetLE32(head + 42) == 2834) {
      D.Model = "BMQ";
      nucore_step(D, 4096);
    }
  } else if (head[0] == 'B' && head[1] == 'R') {
    D.Model = "RAW";
    nucore_step(D, 0);
  } else if (std::memcmp(head + 25, "ARECOYK", 7) == 0) {
    D.Make = "CONTAX";
    D.Model = "N DIGITAL";
  } else if (std::memcmp(head, "FUJIFILM", 8) == 0) {
    parse_tiff_ifds(D, std::int64_t(get32_at(D, 84)) + 12);
    // The embedded TIFF may have set a different order, so big-endian is put back before the data
    // offset is read.
    D.ByteOrder = 0x4D4D;
    D.DataOffset = get32_at(D, 100);
  } else if (std::memcmp(head, "DSC-Image", 9) == 0) {
    parse_rollei_header(D);
  } else if (std::memcmp(head, "FOVb", 4) == 0) {
    parse_foveon(D);
  } else {
    // The last resort, reached only when no signature matched. The sizes in the table are all
    // different, so at most one row applies.
    for (const TSizeRow& row : kSizeTable)
      if (D.FileSize == row.Size) {
        D.Make = row.Make;
        D.Model = row.Model;
      }
  }

  static const char* const makers[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};
  // Reduces longer company names to the short form the tables use, for instance "NIKON
  // CORPORATION" to "NIKON".
  for (const char* m : makers)
    if (D.Make.find(m) != std::string::npos) D.Make = m;
  if (begins(D.Make, "KODAK")) {
    // Cuts off anything past 16 characters, so that the trimming below can remove the padding and
    // leave plain "KODAK" for is_kodak.
    D.Make.resize(std::min<std::size_t>(D.Make.size(), 16));
    D.Model.resize(std::min<std::size_t>(D.Model.size(), 16));
  }
  trim_trailing(D.Make);
  trim_trailing(D.Model);
  // Drops the maker's name and the blank after it: "Canon PowerShot G1" becomes "PowerShot G1".
  // When the model is just the maker's name, the limit keeps the erase within the text.
  if (!D.Make.empty() && begins(D.Model, D.Make.c_str()))
    D.Model.erase(0, std::min(D.Model.size(), D.Make.size() + 1));
  if (D.Make.empty()) return 1;

  // The defaults below must precede the table, whose rows state only what differs from them. A
  // loader still null after the table means the camera is not supported.
  D.Loader = nullptr;
  D.Height = D.RawHeight;
  D.Width = D.RawWidth;
  D.TopMargin = D.LeftMargin = 0;
  D.Colors = 3;
  D.Filters = 0x94949494;
  D.Black = 0;
  D.IsCMY = D.IsFoveon = D.UseMatrix = false;
  for (float& g : D.ChannelGain) g = 1;
  D.XMag = D.YMag = 1;
  D.WhiteLevel = 16384;

  D.IsCanon = D.Make == "Canon";
  if (D.IsCanon) {
    // Canon files outside CIFF use lossless JPEG. CIFF files with a stored width use Canon's own
    // compression, and those without one get no loader here and depend on a table row.
    if (std::memcmp(head + 6, "HEAPCCDR", 8) != 0) {
      D.Filters = 0x61616161;
      D.Loader = &jpeg_lossless;
    } else if (D.RawWidth != 0) {
      D.Loader = &canon_compressed;
    }
  }
  // Chosen before the table because the D100 row checks which of the two was picked, and rows
  // without a loader of their own keep it.
  if (D.Make == "NIKON") D.Loader = nikon_data_is_compressed(D) ? &nikon_compressed : &nikon_packed;

  apply_camera_table(D);
  if (D.TableRefused) return 1;

  // Refuses a camera without a loader and sizes of zero or less, which a damaged file can produce
  // through the signed conversions.
  if (!D.Loader || !D.Loader->Run || D.Height <= 0 || D.Width <= 0) return 1;
  // Files known only by length have no stored size, and not every row gives one. The stored size
  // is then taken to equal the active one.
  if (D.RawHeight == 0) D.RawHeight = D.Height;
  if (D.RawWidth == 0) D.RawWidth = D.Width;
  // A stored row narrower than the active area and its margin cannot hold it.
  if (D.RawWidth < D.Width + D.LeftMargin || D.TopMargin < 0 || D.LeftMargin < 0) return 1;

  if (D.Colors == 4 && !D.UseMatrix) cmy_colour_matrix(D);
  if (D.UseMatrix)
    for (int c = 0; c < D.Colors && c < 4; ++c) {
      // Red and blue scaling apply to the first and last output rows; the green row stays as it
      // is.
      D.ColourMatrix[0][c] *= D.RedScale;
      D.ColourMatrix[2][c] *= D.BlueScale;
    }
  if (D.FourColorRGB && D.Filters != 0 && D.Colors == 3) {
    std::uint32_t f = 0;
    for (int i = 0; i < 32; i += 4) {
      std::uint32_t g = (D.Filters >> i) & 15;
      // Gives one of the two greens its own colour number. A nibble holds two 2-bit colours: 9 is
      // 2 and 1, and adding 2 makes it 2 and 3; 6 is 1 and 2, and adding 8 makes it 3 and 2. So
      // 0x94949494 becomes 0xB4B4B4B4.
      if (g == 9) g += 2;
      else if (g == 6) g += 8;
      f |= g << i;
    }
    D.Filters = f;
    D.Colors = 4;
    // The new fourth colour is still green, so it starts with the same gain.
    D.ChannelGain[3] = D.ChannelGain[1];
    if (D.UseMatrix)
      for (auto& row : D.ColourMatrix) {
        // Green is now counted twice, so its weight is split evenly: 0.8 becomes 0.4 for each, and
        // the total stays the same.
        row[1] /= 2;
        row[3] = row[1];
      }
  }
  // Comes last because the content tests and table rows move the stream; on success it is left at
  // the start of the image data.
  raw_seek(D, D.DataOffset);
  return 0;
}
