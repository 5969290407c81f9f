// raw_fuzz_seeds FAMILY DIR: writes the seed inputs of one coded camera-sensor
// fuzz target (crw, ljpeg, nikon, dc40, kodak65000, f828, x3f), made by the
// same encoders the tests use, each behind the target's 9-byte geometry head.
#include <cstdio>
#include <string>

#include "tests/raw/raw_encoders.h"

namespace {

using namespace rawtest;

// Packs the geometry into nine bytes. RawW takes two, low byte first, and the other values one, so
// those must stay below 256. A RawW of 5108 is stored as 244 and 19, since 19 * 256 + 244 = 5108.
Bytes head(int RawH, int RawW, int H, int W16, int Top, int Left, int Variant) {
  return {std::uint8_t(RawH), std::uint8_t(RawW), std::uint8_t(RawW >> 8), std::uint8_t(H), std::uint8_t(W16),
          std::uint8_t(Top), std::uint8_t(Left), std::uint8_t(Variant), 0};
}

// Head comes in by value, so the copy grows and the caller's bytes stay as they were.
Bytes with(Bytes Head, const Bytes& Body) {
  Head.insert(Head.end(), Body.begin(), Body.end());
  return Head;
}

// True when all bytes were written and the close succeeded. fclose runs even after a short write,
// and its result counts because buffered bytes may fail just then.
bool save(const std::string& Dir, const std::string& Name, const Bytes& B) {
  FILE* f = std::fopen((Dir + "/" + Name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(B.data(), 1, B.size(), f) == B.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Returns 2 for a wrong call or an unknown family and 1 when a save failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: raw_fuzz_seeds FAMILY DIR\n");
    return 2;
  }
  const std::string family = argv[1], dir = argv[2];
  // Runs from 100 to 499.
  const Code ramp = [](int r, int c) { return std::uint32_t(100 + (r * 37 + c * 11) % 400); };
  const Code low = [](int r, int c) { return std::uint32_t(r + c) & 3; };
  // Runs from 5 to 4004, which fits in 12 bits.
  const Code twelve = [](int r, int c) { return std::uint32_t((r * 97 + c * 31) % 4000 + 5); };
  // The &= still calls save after an earlier failure, so one bad file does not hold back the next.
  bool ok = true;
  if (family == "crw") {
    for (int t = 0; t < 3; ++t)
      ok &= save(dir, "crw" + std::to_string(t) + ".bin",
                 with(head(16, 40, 14, 2, 1, 2, t), crw_file("Canon PowerShot Pro90 IS", 40, 16, t, crw_sensor(40, 16, t, ramp, t ? &low : nullptr))));
  } else if (family == "ljpeg") {
    // The encoder asks by running sample number, turned into row and column here: sample 85 is row
    // 2, column 5.
    ok &= save(dir, "rows.bin", with(head(12, 40, 10, 2, 1, 2, 0), ljpeg(12, 40, [&](std::int64_t i) { return twelve(int(i / 40), int(i % 40)); })));
    ok &= save(dir, "kodak.bin", with(head(4, 8, 4, 0, 0, 1, 1), ljpeg(4, 8, [&](std::int64_t i) { return twelve(0, int(i)); })));
    ok &= save(dir, "slices.bin", with(head(2, 5108, 2, 255, 0, 0, 2), ljpeg(2, 5108, [&](std::int64_t i) { return twelve(0, int(i % 5000)); })));
  } else if (family == "nikon") {
    const std::int32_t start[4] = {100, 200, 300, 40};
    std::vector<std::uint16_t> curve(300);
    for (int i = 0; i < 300; ++i) curve[std::size_t(i)] = std::uint16_t(i * 3 + 5);
    Bytes body = nikon_curve(start, curve);
    // The variant byte carries the curve's length in units of four bytes, so the curve is padded
    // to a multiple of four: 10 bytes become 12 and give variant 3.
    body.resize((body.size() + 3) / 4 * 4, 0);
    const int variant = int(body.size() / 4);
    const Bytes coded = nikon_coded(6, 24, start, [](int r, int c) { return std::uint32_t((r * 41 + c * 7) % 290 + 3); });
    body.insert(body.end(), coded.begin(), coded.end());
    // A variant of 256 or more would wrap in its single byte, so nothing is written then and the
    // run fails.
    ok &= variant < 256 && save(dir, "nikon.bin", with(head(6, 24, 6, 1, 0, 2, variant), body));
  } else if (family == "dc40") {
    // Raw blocks throughout: tree 1 then tree 8 names each block, tree 18 gives its values.
    const DC40Codes codes;
    for (int dc50 = 0; dc50 < 2; ++dc50) {
      MsbWriter w;
      for (int row = 0; row < 8; row += 4) {
        for (int m : {16, 23, 9}) w.put(std::uint32_t(m), 6);
        for (int c = 0; c < 3; ++c)
          for (int pass = 0; pass < (c == 0 ? 2 : 1); ++pass)
            for (int col = 6, tree = 1; col >= 0; col -= 2, tree = 8) {
              codes.put(w, tree, 8);
              for (int k = 0; k < 4; ++k) w.put(std::uint32_t(row + col + k + c), dc50 ? 6 : 5);
            }
      }
      ok &= save(dir, dc50 ? "dc50.bin" : "dc40.bin", with(head(8, 16, 8, 1, 0, 0, dc50), w.done()));
    }
  } else if (family == "kodak65000") {
    ok &= save(dir, "blocks.bin", with(head(3, 604, 3, 37, 0, 0, 0), kodak_blockdiff_stream(3, 604, twelve)));
    Bytes ycc;
    for (int start = 0; start < 140; start += 128) {
      // The length equals the number of diff calls below: 384 for the first 128 pixels, and for
      // the last 12 (13 * 3) & ~3 = 36, which is 6 pairs of 6.
      const int len = std::min(((140 - start + 1) * 3) & ~3, 384);
      KodakBlock b;
      for (int c = start; c < std::min(140, start + 128); c += 2)
        for (int k = 0; k < 6; ++k) b.diff((c + k) % 7 - 3);
      const Bytes x = b.done(len);
      ycc.insert(ycc.end(), x.begin(), x.end());
    }
    ok &= save(dir, "ycc.bin", with(head(2, 140, 2, 8, 0, 0, 1), ycc));
  } else if (family == "f828") {
    const Bytes dump = f828_dump(2, [](int r, int c) { return std::uint32_t((r * 211 + c * 3) % 16000 + 7); });
    Bytes body;
    body.push_back(dump[200896]);
    // The byte just stored says where these four lie: a value of 5 picks the bytes from 200896 +
    // 19 up to 200896 + 22.
    body.insert(body.end(), dump.begin() + 200896 + 4 * dump[200896] - 1, dump.begin() + 200896 + 4 * dump[200896] + 3);
    body.insert(body.end(), dump.begin() + 164600, dump.begin() + 164640);
    body.insert(body.end(), dump.begin() + 862144, dump.end());
    ok &= save(dir, "f828.bin", with(head(2, 3360, 2, 2, 0, 5, 0), body));
  } else if (family == "x3f") {
    // These files are saved whole, without a geometry head.
    ok &= save(dir, "sd9.x3f", x3f_file("SD9", 24, 16, [](int r, int c, int k) { return std::uint32_t(1 + (r * 7 + c * 13 + k * 50) % 200); }));
    ok &= save(dir, "sd10-small.x3f", x3f_file("SD10", 4, 3, [](int r, int c, int k) { return std::uint32_t(5 + r + c + k); }));
  } else {
    std::fprintf(stderr, "unknown family %s\n", family.c_str());
    return 2;
  }
  return ok ? 0 : 1;
}
