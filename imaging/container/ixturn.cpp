// Whole-pixel mirrors and quarter turns.
#include "imaging/container/ixturn.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/container/ixbitrows.h"
#include "imaging/container/ixheldrows.h"
#include "imaging/container/ixlists.h"

namespace {

template <int N>
void ReversePixels(const std::uint8_t* s, std::uint8_t* d, int w) {
  for (int x = 0; x < w; ++x) std::memcpy(d + std::size_t(x) * N, s + std::size_t(w - 1 - x) * N, N);
}

/// The Width pixels of a 1-bit row in reverse order, written from bit 0 of Dest
/// (the bits after the last pixel stay as they were).
void ReverseBitRow(const std::uint8_t* Src, std::uint8_t* Dest, int Width, std::vector<std::uint8_t>& Work) {
  const int n = (Width + 7) / 8;
  Work.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) {
    std::uint8_t b = Src[i];
    IXReverseByteBits(b);
    Work[std::size_t(n - 1 - i)] = b;
  }
  // The reversed bytes start with the padding bits of the last source byte.
  const int rest = Width % 8;
  if (rest == 0) std::memcpy(Dest, Work.data(), std::size_t(n));
  else IXCopyBits(Dest, Work.data(), 0, 8 - rest, Width, n);
}

}  // namespace

bool IXTurnInto(TIXBitmap* Source, TIXBitmap* Dest, int Turns) {
  const int w = Source->Width(), h = Source->Height();
  const int nw = Turns == 2 ? w : h, nh = Turns == 2 ? h : w;
  if (!Dest->Allocate(nw, nh, Source->PixelFormat())) return false;
  Source->CopyPaletteTo(Dest);
  TIXHeldRows src(Source);
  if (Source->PixelFormat() == ix1g) {
    if (Turns == 2) {
      std::vector<std::uint8_t> work;
      for (int y = 0; y < nh; ++y) {
        std::uint8_t* d = Dest->GetRow(y);
        std::memset(d, 0, std::size_t(Dest->RowLen()));
        ReverseBitRow(src[h - 1 - y], d, w, work);
        Dest->FreeRow(y);
      }
      return true;
    }
    // Counter-clockwise: dest (x, y) = source (w - 1 - y, x); clockwise: source (y, h - 1 - x).
    // Destination rows in bands, so that each source row is looked up once per band.
    constexpr int kBand = 16;
    std::uint8_t* rows[kBand];
    for (int y0 = 0; y0 < nh; y0 += kBand) {
      const int y1 = std::min(nh, y0 + kBand);
      for (int y = y0; y < y1; ++y) {
        rows[y - y0] = Dest->GetRow(y);
        std::memset(rows[y - y0], 0, std::size_t(Dest->RowLen()));
      }
      // The source bytes the band's columns lie in: where they are all clear
      // there is nothing to set.
      const int lo = (Turns == 1 ? w - y1 : y0) >> 3, hi = (Turns == 1 ? w - 1 - y0 : y1 - 1) >> 3;
      for (int x = 0; x < nw; ++x) {
        const std::uint8_t* s = src[Turns == 1 ? x : h - 1 - x];
        bool clear = true;
        for (int b = lo; b <= hi && clear; ++b) clear = s[b] == 0;
        if (clear) continue;
        const std::uint8_t bit = std::uint8_t(0x80 >> (x & 7));
        for (int y = y0; y < y1; ++y)
          if (IXGetBit(s, Turns == 1 ? w - 1 - y : y)) rows[y - y0][x >> 3] |= bit;
      }
      for (int y = y0; y < y1; ++y) Dest->FreeRow(y);
    }
    return true;
  }
  IXWithPixelSize(IXPixelBytes(Source), [&](auto size) {
    constexpr int N = decltype(size)::value;
    if (Turns == 2) {
      for (int y = 0; y < nh; ++y) {
        ReversePixels<N>(src[h - 1 - y], Dest->GetRow(y), w);
        Dest->FreeRow(y);
      }
      return;
    }
    // Destination rows in bands, so that each source row is read once per band.
    constexpr int kBand = 16;
    std::uint8_t* rows[kBand];
    for (int y0 = 0; y0 < nh; y0 += kBand) {
      const int y1 = std::min(nh, y0 + kBand);
      for (int y = y0; y < y1; ++y) rows[y - y0] = Dest->GetRow(y);
      for (int x = 0; x < nw; ++x) {
        const std::uint8_t* s = src[Turns == 1 ? x : h - 1 - x];
        const std::size_t dx = std::size_t(x) * N;
        for (int y = y0; y < y1; ++y)
          std::memcpy(rows[y - y0] + dx, s + std::size_t(Turns == 1 ? w - 1 - y : y) * N, N);
      }
      for (int y = y0; y < y1; ++y) Dest->FreeRow(y);
    }
  });
  return true;
}

void IXTurnBitmap(TIXBitmap* Bitmap, int Turns) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  TIXBitmap out;
  if (IXTurnInto(Bitmap, &out, Turns)) Bitmap->AssignImage(&out);
}

void IXFlipBitmap(TIXBitmap* Bitmap, TFlipDir Dir) {
  if (!Bitmap || Bitmap->IsEmpty()) return;
  const int w = Bitmap->Width(), h = Bitmap->Height();
  const auto rowLen = std::size_t(Bitmap->RowLen());
  std::vector<std::uint8_t> tmp(rowLen);
  if (Dir == fdVertical) {
    for (int y = 0; y < h / 2; ++y) {
      std::uint8_t* a = Bitmap->GetRow(y);
      std::uint8_t* b = Bitmap->GetRow(h - 1 - y);
      std::memcpy(tmp.data(), a, rowLen);
      std::memcpy(a, b, rowLen);
      std::memcpy(b, tmp.data(), rowLen);
      Bitmap->FreeRow(h - 1 - y);
      Bitmap->FreeRow(y);
    }
  } else if (Bitmap->PixelFormat() == ix1g) {
    std::vector<std::uint8_t> work;
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = Bitmap->GetScanLine(y);
      std::memcpy(tmp.data(), row, rowLen);
      ReverseBitRow(tmp.data(), row, w, work);
    }
  } else {
    IXWithPixelSize(IXPixelBytes(Bitmap), [&](auto size) {
      constexpr int N = decltype(size)::value;
      for (int y = 0; y < h; ++y) {
        std::uint8_t* row = Bitmap->GetScanLine(y);
        std::memcpy(tmp.data(), row, std::size_t(w) * N);
        ReversePixels<N>(tmp.data(), row, w);
      }
    });
  }
  if (Bitmap->HasAlphaChannel()) IXFlipBitmap(Bitmap->AlphaChannel(), Dir);
}
