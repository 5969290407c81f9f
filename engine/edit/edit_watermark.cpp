// The picture watermark and background actions: a picture laid over the
// page, or the page laid over a picture that becomes the new page. Three
// generations of the compositing live side by side, each keyword keeping the
// rules its chains were drawn up with.
#include "engine/edit/edit_support.h"

#include "engine/core/declare.h"
#include "imaging/container/ixdefs.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tv
{

namespace
{

using namespace edit;

/// Which generation's rules a composite follows.
enum class TGen {
    first,  ///< watermark: per-pixel key, the picture's alpha unscaled
    second, ///< watermark2: hard key into alpha, the alpha unscaled
    third,  ///< watermark3, blend_overlay, static_background: soft key, alpha times opacity
};

TRGB key_rgb(std::uint32_t colour)
{
    TRGB c;
    c.r = static_cast<std::uint8_t>(colour & 0xFF);
    c.g = static_cast<std::uint8_t>((colour >> 8) & 0xFF);
    c.b = static_cast<std::uint8_t>((colour >> 16) & 0xFF);
    return c;
}

/// Each channel strictly closer to the key than the tolerance.
bool matches(const TRGB& p, const TRGB& key, int tolerance)
{
    return std::abs(p.r - key.r) < tolerance && std::abs(p.g - key.g) < tolerance &&
           std::abs(p.b - key.b) < tolerance;
}

/// The four corner triangles a rotation adds around the turned picture.
struct TCorners {
    bool active = false;
    double A = 0, B = 0, C = 0, D = 0, cot = 0, tan = 0;

    bool contains(int i, int j) const
    {
        if (!active)
            return false;
        if (i <= A && j <= B && i <= (B - j) * cot)
            return true;
        if (i >= A && j <= C && i >= A + D - (C - j) * tan)
            return true;
        if (i <= D && j >= B && i <= (j - B) * tan)
            return true;
        return i >= D && j >= C && i >= D + A - (j - C) * cot;
    }
};

/// Turns the picture counter-clockwise by whole degrees, the new corners in
/// the colour of the page's bottom-left pixel; returns the corners that must
/// leave the page alone.
TCorners rotate_picture(TIXBitmap& picture, TIXBitmap& page, int angle)
{
    TCorners c;
    int a = angle % 360;
    if (a < 0)
        a += 360;
    if (a == 0)
        return c;
    double w0 = picture.Width(), h0 = picture.Height();
    const int reduced = a > 90 && a < 180 ? a - 90 : a > 180 && a < 270 ? a - 180 : a > 270 ? a - 270 : a;
    const TRGB fill = *reinterpret_cast<TRGB*>(page.ScanLine(page.Height() - 1));
    proc_on(picture)->Rotate(a, true, ixrBilinear, IXRGBToColor(fill));
    if (a == 90 || a == 180 || a == 270)
        return c;
    if ((a > 90 && a < 180) || a > 270)
        std::swap(w0, h0);
    const double t = reduced * M_PI / 180.0;
    c.active = true;
    c.A = w0 * std::cos(t);
    c.B = w0 * std::sin(t);
    c.C = h0 * std::cos(t);
    c.D = h0 * std::sin(t);
    c.cot = std::cos(t) / std::sin(t);
    c.tan = std::tan(t);
    return c;
}

/// The picture's alpha from how close each pixel is to the key: the key
/// itself fully transparent, opaque with distance, the closeness map's levels
/// stretched first so the gradation spans the whole range.
void soft_key(TIXBitmap& picture, const TRGB& key, int tolerance)
{
    TIXBitmap map;
    map.Allocate(picture.Width(), picture.Height(), ix24RGB);
    const double reach = (101 - std::clamp(tolerance, 0, 101)) / 50.0;
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB* s = reinterpret_cast<TRGB*>(picture.ScanLine(y));
        TRGB* d = reinterpret_cast<TRGB*>(map.ScanLine(y));
        for (int x = 0; x < picture.Width(); ++x) {
            const double dist =
                (std::abs(s[x].b - key.b) + std::abs(s[x].g - key.g) + std::abs(s[x].r - key.r)) / 3.0;
            const std::uint8_t g = round255(255 - std::min(255.0, reach * dist));
            d[x] = TRGB{g, g, g};
        }
    }
    edit_auto_colors(map);
    TIXBitmap* alpha = picture.AlphaChannel();
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB* m = reinterpret_cast<TRGB*>(map.ScanLine(y));
        std::uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x)
            a[x] = static_cast<std::uint8_t>(255 - m[x].g);
    }
}

/// Alpha 0 where the picture matches the key, 255 elsewhere.
void hard_key(TIXBitmap& picture, const TRGB& key, int tolerance)
{
    TIXBitmap* alpha = picture.AlphaChannel();
    for (int y = 0; y < picture.Height(); ++y) {
        const TRGB* s = reinterpret_cast<TRGB*>(picture.ScanLine(y));
        std::uint8_t* a = alpha->ScanLine(y);
        for (int x = 0; x < picture.Width(); ++x)
            a[x] = matches(s[x], key, tolerance) ? 0 : 255;
    }
}

/// One composite of a picture over a page.
struct TComposite {
    TGen gen = TGen::third;
    int x = 0, y = 0;      ///< placement point
    bool pixels = false;   ///< x and y are the top-left corner in pixels
    bool scale_xy = false; ///< pixel placement divided by edit_scale
    bool clip = true;      ///< the picture limited to the page's size
    int opacity = 100;
    int tolerance = 0;
    bool transparent = false;
    TRGB key{};
    TCorners corners;
};

/// Places and blends the picture (ix24RGB) onto the page (ix24RGB).
void composite(TIXBitmap& page, TIXBitmap& picture, const TComposite& c)
{
    const int W = page.Width(), H = page.Height();
    const int w = c.clip ? std::min(picture.Width(), W) : picture.Width();
    const int h = c.clip ? std::min(picture.Height(), H) : picture.Height();
    int ox, oy;
    if (!c.pixels) {
        ox = round_even(static_cast<double>(c.x) * W / 100) - w / 2;
        oy = round_even(static_cast<double>(c.y) * H / 100) - h / 2;
    } else if (c.scale_xy) {
        ox = scaled(c.x);
        oy = scaled(c.y);
    } else {
        ox = c.x;
        oy = c.y;
    }
    ox = std::max(ox, 0);
    oy = std::max(oy, 0);
    if (ox > W - w)
        ox = W - w;
    if (oy > H - h)
        oy = H - h;

    const int opacity = std::clamp(c.opacity, 0, 100);
    const float k = static_cast<float>(opacity) / 100.0f, k1 = 1.0f - k;
    const bool own_alpha = c.transparent && picture.HasAlphaChannel();
    TIXBitmap* page_alpha = page.HasAlphaChannel() ? page.AlphaChannel() : nullptr;
    TIXBitmap* pic_alpha = own_alpha ? picture.AlphaChannel() : nullptr;
    // The weight of each alpha value, worked out once.
    float weight[256];
    for (int a = 0; a < 256; ++a)
        weight[a] = c.gen == TGen::third ? std::max(0, round_even(a * opacity / 100.0)) / 255.0f : a / 255.0f;

    const auto mix = [](std::uint8_t o, std::uint8_t p, float a, float a1) {
        return round255(static_cast<double>(a * o + a1 * p));
    };
    for (int j = 0; j < h; ++j) {
        const int py = oy + j;
        if (py < 0 || py >= H)
            continue;
        const TRGB* src = reinterpret_cast<TRGB*>(picture.ScanLine(j));
        const std::uint8_t* sa = pic_alpha ? pic_alpha->ScanLine(j) : nullptr;
        TRGB* dst = reinterpret_cast<TRGB*>(page.ScanLine(py));
        std::uint8_t* da = page_alpha ? page_alpha->ScanLine(py) : nullptr;
        for (int i = 0; i < w; ++i) {
            const int px = ox + i;
            if (px < 0 || px >= W)
                continue;
            const TRGB& o = src[i];
            TRGB& p = dst[px];
            float a = k, a1 = k1;
            bool keep = c.corners.contains(i, j);
            bool matched = false;
            if (sa) {
                a = weight[sa[i]];
                a1 = 1.0f - a;
            } else if (c.transparent) {
                matched = matches(o, c.key, c.tolerance);
                keep = keep || matched;
            }
            if (!keep) {
                p.r = mix(o.r, p.r, a, a1);
                p.g = mix(o.g, p.g, a, a1);
                p.b = mix(o.b, p.b, a, a1);
            }
            if (da) {
                if (sa)
                    da[px] = std::max(da[px], sa[i]);
                else if (!matched)
                    da[px] = 255;
            }
        }
    }
}

/// The placement and keying a routine passes on to composite.
TComposite placed(TGen gen, int x, int y, bool pixels, int opacity, int tolerance, bool transparent,
                  std::uint32_t colour)
{
    TComposite c;
    c.gen = gen;
    c.x = x;
    c.y = y;
    c.pixels = pixels;
    c.scale_xy = gen == TGen::third;
    c.opacity = opacity;
    c.tolerance = tolerance;
    c.transparent = transparent;
    c.key = key_rgb(colour);
    return c;
}

/// The rules of the third generation: the picture turned, keyed softly by
/// its closeness to the colour when it has no alpha, then composited.
int composite_third(TIXBitmap& page, TIXBitmap& picture, TComposite c, int angle)
{
    if (!may_turn(picture, angle % 360))
        return 1;
    c.corners = rotate_picture(picture, page, angle);
    if (c.transparent && !picture.HasAlphaChannel())
        soft_key(picture, c.key, c.tolerance);
    composite(page, picture, c);
    return 0;
}

/// A size in pixels that is at least 1.
int at_least_1(int v)
{
    return std::max(1, v);
}

} // namespace

int edit_watermark(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance,
                   bool transparent, std::uint32_t colour, int angle)
{
    if (!has_size(page) || !has_size(picture))
        return 1;
    page_to_24bit(page);
    page_to_24bit(picture);
    if (!may_turn(picture, angle % 360))
        return 1;
    TComposite c = placed(TGen::first, x, y, false, opacity, tolerance, transparent, colour);
    c.corners = rotate_picture(picture, page, angle);
    composite(page, picture, c);
    return 0;
}

int edit_watermark2(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance,
                    bool transparent, std::uint32_t colour, int size, bool pixels)
{
    if (!has_size(page) || !has_size(picture))
        return 1;
    page_to_24bit(page);
    page_to_24bit(picture);
    if (size != 100) {
        const auto part = [size](int v) { return std::max<std::int64_t>(1, std::int64_t(size) * v / 100); };
        const std::int64_t w = part(picture.Width()), h = part(picture.Height());
        if (!may_make(picture, w, h))
            return 1;
        proc_on(picture)->Resample(int(w), int(h), rfFastLinear, false);
    }
    const TComposite c = placed(TGen::second, x, y, pixels, opacity, tolerance, transparent, colour);
    if (transparent && !picture.HasAlphaChannel())
        hard_key(picture, c.key, tolerance);
    composite(page, picture, c);
    return 0;
}

int edit_watermark3(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance,
                    bool transparent, std::uint32_t colour, int scale, int angle, bool pixels,
                    int page_percent)
{
    if (!has_size(page) || !has_size(picture))
        return 1;
    page_to_24bit(page);
    page_to_24bit(picture);
    if (page_percent > 0) {
        const int bw = at_least_1(round_even(page_percent * static_cast<double>(page.Width()) / 100));
        const int bh = at_least_1(round_even(page_percent * static_cast<double>(page.Height()) / 100));
        if (edit_resize(picture, bh, bw, 0, 3, false, 1) != 0)
            return 1;
    } else {
        const double f = scale / edit_scale / 100;
        const int w = at_least_1(round_even(f * picture.Width())), h = at_least_1(round_even(f * picture.Height()));
        if (!may_make(picture, w, h))
            return 1;
        proc_on(picture)->Resample(w, h, rfFastLinear, false);
    }
    return composite_third(page, picture,
                           placed(TGen::third, x, y, pixels, opacity, tolerance, transparent, colour), angle);
}

int blend_overlay(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance,
                  bool transparent, std::uint32_t colour, int /*unused*/, int angle, bool pixels)
{
    if (!has_size(page) || !has_size(picture))
        return 1;
    page_to_24bit(page);
    page_to_24bit(picture);
    TComposite c = placed(TGen::third, x, y, pixels, opacity, tolerance, transparent, colour);
    c.clip = false;
    return composite_third(page, picture, c, angle);
}

int edit_static_background(TIXBitmap& background, TIXBitmap& page, int x, int y, int opacity, int tolerance,
                           bool transparent, std::uint32_t colour, bool pixels)
{
    // A background that did not load would leave an empty page that passes
    // as edited: the line fails and the page stays as it was.
    if (!has_size(page) || !has_size(background))
        return 1;
    page_to_24bit(background);
    if (!scale_picture(background))
        return 1;
    TIXBitmap layer;
    layer.Assign(&page);
    page_to_24bit(layer);
    composite_third(background, layer, placed(TGen::third, x, y, pixels, opacity, tolerance, transparent, colour), 0);
    page.Assign(&background);
    return page.Width() == background.Width() && page.Height() == background.Height() ? 0 : 1;
}

int edit_watermark3_frames(TIXBitmap& page, const std::string& file, std::string& side_file, int x, int y,
                           int opacity, int tolerance, bool transparent, std::uint32_t colour, int scale,
                           int angle, bool pixels)
{
    TIXBitmap frame;
    auto in = TImageIO::CreateFromBitmap(&frame);
    in->LoadFromFile(file);
    if (in->Aborting() || !has_size(frame))
        return 1;
    const int frames = std::max({1, in->Params().GIF_ImageCount(), in->Params().TIFF_ImageCount()});
    TIXBitmap kept;
    kept.Assign(&page);
    if (!side_file.empty())
        plat::delete_file(side_file);
    side_file = temp_path() + ".tif";
    auto out = TImageIO::CreateFromBitmap(&page);
    int result = 1;
    for (int f = 0; f < frames; ++f) {
        page.Assign(&kept);
        if (f > 0) {
            in->Params().SetImageIndex(f);
            in->LoadFromFile(file);
        }
        if (in->Aborting() || !has_size(frame)) {
            result = 1;
            break;
        }
        result = edit_watermark3(page, frame, x, y, opacity, tolerance, transparent, colour, scale, angle,
                                 pixels, -1);
        TIOParamBlock& p = out->Params();
        p.SetTIFF_Compression(ioTIFF_LZW);
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(page.HasAlphaChannel() ? 4 : 3);
        if (f == 0) {
            out->SaveToFile(side_file);
        } else {
            p.SetImageIndex(f);
            out->InsertToFileTIFF(side_file);
        }
        if (out->Aborting()) {
            result = 1;
            break;
        }
    }
    if (result != 0) {
        // A frame that did not load or write: no pages of a half animation,
        // and the page as it was.
        plat::delete_file(side_file);
        side_file.clear();
        page.Assign(&kept);
    }
    return result;
}

} // namespace tv
