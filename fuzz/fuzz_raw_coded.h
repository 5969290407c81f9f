#pragma once
// One coded camera-sensor loader on arbitrary bytes: a 9-byte head gives the
// geometry (stored height and width, active height and width, margins) and a
// variant, the rest is the file the loader reads. Small limits keep every run
// short; the loader may fail through the stream's error or the named table
// overflow, nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixvcl.h"

namespace rawfuzz {

struct THead {
  int RawH, RawW, H, W, Top, Left, Variant;
};

inline THead read_head(const std::uint8_t* p, int MaxRawW) {
  THead h;
  h.RawH = std::max(1, p[0] % 65);
  h.RawW = std::max(1, (p[1] | (p[2] << 8)) % (MaxRawW + 1));
  h.Top = p[5] % 4;
  h.Left = p[6] % 8;
  h.H = std::clamp(int(p[3]), 1, std::max(1, h.RawH - h.Top));
  h.W = std::clamp(int(p[4]) * 16, 1, std::max(1, h.RawW - h.Left));
  h.Variant = p[7];
  return h;
}

/// Runs Loader over the bytes behind the head, with Setup adjusting the record.
inline void run(const std::uint8_t* Data, std::size_t Size, const TIXRawLoader& Loader, int MaxRawW,
                const std::function<void(TIXRawDecoder&, const THead&)>& Setup) {
  if (Size < 9 || Size > (2u << 20)) return;
  const THead h = read_head(Data, MaxRawW);
  // Read where the bytes lie: no copy per input.
  TIXMemStream s(Data + 9, std::int64_t(Size - 9));
  auto d = std::make_unique<TIXRawDecoder>();
  TIXRawDecoder& D = *d;
  D.Stream = &s;
  D.FileSize = std::int64_t(Size - 9);
  D.Make = "Test";
  D.Filters = 0x94949494;
  D.Colors = 3;
  D.RawHeight = h.RawH;
  D.RawWidth = h.RawW;
  D.Height = h.H;
  D.Width = h.W;
  D.TopMargin = h.Top;
  D.LeftMargin = h.Left;
  D.ByteOrder = 0x4D4D;
  reset_decoder_state(D);
  try {
    Setup(D, h);
    D.ImageHeight = D.Height;
    D.ImageWidth = D.Width;
    D.Image.resize(std::size_t(D.Height) * std::size_t(D.Width) * 4);
    raw_seek(D, D.DataOffset);
    Loader.Run(D);
  } catch (const EStreamError&) {
  } catch (const std::runtime_error&) {
    // ": decoder table overflow"
  }
}

}  // namespace rawfuzz
