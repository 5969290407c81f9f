#pragma once
// A decoder record over a file held in memory, with the geometry the camera
// table would set, for running one loader; and the exact check of its sensor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixvcl.h"
#include "raw_builder.h"

namespace rawtest {

struct Loaded {
  std::unique_ptr<TMemoryStream> stream;
  std::unique_ptr<TIXRawDecoder> d;
  std::uint32_t at(int r, int c) const {
    const TIXRawDecoder& D = *d;
    return D.Image[(std::size_t(r) * std::size_t(D.ImageWidth) + std::size_t(c)) * 4 + std::size_t(cfa_colour(D, r, c))];
  }
};

struct Geometry {
  int height, width, rawWidth, rawHeight = 0, top = 0, left = 0;
  std::int64_t dataOffset = 0;
};

/// A record over the file with the geometry the camera table would set.
inline Loaded prepare(const Bytes& file, const Geometry& g, const std::function<void(TIXRawDecoder&)>& more = {}) {
  Loaded l;
  l.stream = std::make_unique<TMemoryStream>();
  l.stream->Write(file.data(), std::int32_t(file.size()));
  l.d = std::make_unique<TIXRawDecoder>();
  TIXRawDecoder& D = *l.d;
  D.Stream = l.stream.get();
  D.FileSize = std::int64_t(file.size());
  D.Make = "Test";
  D.Filters = 0x94949494;
  D.Colors = 3;
  D.Height = g.height;
  D.Width = g.width;
  D.RawWidth = g.rawWidth;
  D.RawHeight = g.rawHeight ? g.rawHeight : g.height;
  D.TopMargin = g.top;
  D.LeftMargin = g.left;
  D.DataOffset = g.dataOffset;
  D.ByteOrder = 0x4D4D;
  if (more) more(D);
  D.ImageHeight = D.Height;
  D.ImageWidth = D.Width;
  D.Image.assign(std::size_t(D.Height) * std::size_t(D.Width) * 4, 0);
  l.stream->SetPosition(D.DataOffset);
  return l;
}

/// Runs a loader over the file.
inline Loaded load(const TIXRawLoader& loader, const Bytes& file, const Geometry& g,
            const std::function<void(TIXRawDecoder&)>& more = {}) {
  Loaded l = prepare(file, g, more);
  loader.Run(*l.d);
  return l;
}

/// Every active position holds Expect(row, col).
inline ::testing::AssertionResult all_match(const Loaded& l, const std::function<std::uint32_t(int, int)>& Expect) {
  for (int r = 0; r < l.d->Height; ++r)
    for (int c = 0; c < l.d->Width; ++c)
      if (l.at(r, c) != Expect(r, c))
        return ::testing::AssertionFailure() << "row " << r << ", col " << c << ": " << l.at(r, c) << " instead of "
                                             << Expect(r, c);
  return ::testing::AssertionSuccess();
}

}  // namespace rawtest
