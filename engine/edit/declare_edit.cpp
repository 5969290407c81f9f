#include "engine/edit/declare_edit.h"

#include "imaging/container/ixbitmap.h"
#include "imaging/processing/ixproc.h"

#include <algorithm>
#include <cmath>

namespace tv {

void edit_transparency(TIXBitmap* Bitmap, int Red, int Green, int Blue)
{
    if (!Bitmap || Bitmap->IsEmpty() || !Bitmap->HasAlphaChannel())
        return;
    if (Bitmap->PixelFormat() != ix24RGB)
        Bitmap->SetPixelFormat(ix24RGB);
    TIXBitmap* alpha = Bitmap->AlphaChannel();
    const int w = Bitmap->Width(), h = Bitmap->Height();
    // Stored order blue, green, red.
    const int bg[3] = {std::clamp(Blue, 0, 255), std::clamp(Green, 0, 255), std::clamp(Red, 0, 255)};
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = Bitmap->ScanLine(y);
        const std::uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int k = a[x];
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<std::uint8_t>((row[3 * x + c] * k + bg[c] * (255 - k) + 127) / 255);
        }
    }
}

void edit_canvas_size(TIXBitmap* Bitmap, int NewWidth, int NewHeight, std::uint32_t FillColour, int Anchor)
{
    if (!Bitmap || Bitmap->IsEmpty() || NewWidth < 1 || NewHeight < 1)
        return;
    const int w = Bitmap->Width(), h = Bitmap->Height();
    if (Bitmap->PixelFormat() != ix24RGB)
        Bitmap->SetPixelFormat(ix24RGB);
    TIXBitmap canvas;
    canvas.Allocate(NewWidth, NewHeight, ix24RGB);
    const std::uint8_t fill[3] = {static_cast<std::uint8_t>(FillColour >> 16), static_cast<std::uint8_t>(FillColour >> 8),
                                  static_cast<std::uint8_t>(FillColour)};
    const int a = std::clamp(Anchor, 1, 9) - 1;
    const int dx = (a % 3) * (NewWidth - w) / 2, dy = (a / 3) * (NewHeight - h) / 2;
    for (int y = 0; y < NewHeight; ++y) {
        std::uint8_t* out = canvas.ScanLine(y);
        for (int x = 0; x < NewWidth; ++x)
            std::copy(fill, fill + 3, out + 3 * x);
        const int sy = y - dy;
        if (sy < 0 || sy >= h)
            continue;
        const std::uint8_t* in = Bitmap->ScanLine(sy);
        out = canvas.ScanLine(y);
        for (int x = std::max(0, dx); x < std::min(NewWidth, dx + w); ++x)
            std::copy(in + 3 * (x - dx), in + 3 * (x - dx) + 3, out + 3 * x);
    }
    Bitmap->Assign(&canvas);
}

int edit_resize2(TIXBitmap* Bitmap, int Width, int Height, int /*Mode*/, bool NoEnlarge, int /*ResizeType*/,
                 int /*P7*/, int /*P8*/, int /*P9*/)
{
    if (!Bitmap || Bitmap->IsEmpty() || Width < 1 || Height < 1)
        return 1;
    const int w = Bitmap->Width(), h = Bitmap->Height();
    if (NoEnlarge && w <= Width && h <= Height)
        return 0;
    const double scale = std::min(static_cast<double>(Width) / w, static_cast<double>(Height) / h);
    const int nw = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int nh = std::max(1, static_cast<int>(std::lround(h * scale)));
    IXResampleInPlace(Bitmap, rfTriangle, nw, nh);
    return 0;
}

} // namespace tv
