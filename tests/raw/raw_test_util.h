#pragma once
// Reading a camera file held in memory through the reader, with the options a test sets.
#include <functional>
#include <memory>

#include "imaging/codecs/raw/raw.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "raw_builder.h"

namespace rawtest {

struct Decoded {
  std::unique_ptr<TIXBitmap> bitmap = std::make_unique<TIXBitmap>();
  std::unique_ptr<TIOParamBlock> params = std::make_unique<TIOParamBlock>(nullptr);
  bool aborted = false;
};

inline std::unique_ptr<TMemoryStream> memory(const Bytes& File) {
  auto s = std::make_unique<TMemoryStream>();
  if (!File.empty()) s->Write(File.data(), std::int32_t(File.size()));
  s->SetPosition(0);
  return s;
}

inline Decoded decode(const Bytes& File, const std::function<void(TIOParamBlock&)>& Set = {}, bool Preview = false) {
  LibraryInitialize();
  Decoded d;
  if (Set) Set(*d.params);
  auto s = memory(File);
  TProgressRec p;
  p.Aborting = &d.aborted;
  IXRAWRead(s.get(), d.bitmap.get(), *d.params, p, Preview);
  return d;
}

}  // namespace rawtest

#include <string>

#include "../codecs/codec_fixture.h"
#include "imaging/io/ioregistry.h"

namespace rawtest {

// Scratch folders and files as the codec tests keep them.
using Folder = codectest::ScratchDir;
inline void save(const std::string& Path, const Bytes& B) { codectest::WriteFileBytes(Path, B); }
inline Bytes load_file(const std::string& Path) { return codectest::ReadFileBytes(Path); }

/// A JPEG of one colour, written by the library's own encoder.
inline Bytes jpeg_of(int W, int H, std::uint32_t Colour) {
  TIXBitmap b(W, H, ix24RGB);
  b.Fill(Colour);
  auto io = TImageIO::CreateFromBitmap(&b);
  TMemoryStream s;
  io->SaveToStream(&s, ftJPEG);
  const auto* p = static_cast<const std::uint8_t*>(s.Memory());
  return Bytes(p, p + s.Size());
}

/// A PowerShot 600 CRW: its 10-bit sensor from the header on, two JPEGs, the
/// sensor size and a maker-note record.
inline Bytes powershot600_crw(bool WithJpegs = true) {
  Bytes sensor;
  for (int r = 0; r < 613; ++r)
    for (int g = 0; g < 112; ++g) {
      // Ten bytes give eight 10-bit samples; a mid-grey ramp across the rows.
      const std::uint8_t v = std::uint8_t(60 + (r * 7 + g) % 120);
      const std::uint8_t group[10] = {v, 0, v, v, v, std::uint8_t(v / 2), std::uint8_t(v / 2), std::uint8_t(v / 2),
                                      std::uint8_t(v / 2), 0};
      sensor.insert(sensor.end(), group, group + 10);
    }
  Writer size(false);
  size.u16(0);
  size.u16(896);
  size.u16(613);
  size.pad(16);
  std::vector<Record> records{{0x080A, text_record("Canon", "Canon PowerShot 600")},
                              {0x102A, Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0}},
                              {0x300A, heap({{0x1031, size.b}})}};
  if (WithJpegs) {
    records.push_back({0x2007, jpeg_of(64, 48, 0x3060C0)});
    records.push_back({0x2008, jpeg_of(32, 24, 0xC06030)});
  }
  return crw(records, sensor);
}

}  // namespace rawtest
