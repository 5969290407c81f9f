// The action vocabulary: parameter conversions, the keyword table and the
// report captions.
#include "engine/edit/declare_edit.h"

#include "engine/core/declare.h"
#include "imaging/container/ixbitmap.h"
#include "platform/text.h"

#include <cmath>
#include <iterator>
#include <memory>

namespace tv {

double edit_scale = 1.0;
std::atomic<bool> cancel_edit{false};
bool full_size_edit = false;

int param_int(std::string_view text)
{
    int v = 0;
    if (!str_to_int_strict(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

bool param_flag(std::string_view text) { return text == "1"; }

float param_float(std::string_view text) { return parse_float_any_separator(text); }

std::uint32_t param_rgb(std::string_view red, std::string_view green, std::string_view blue)
{
    const auto low8 = [](std::string_view t) { return static_cast<std::uint32_t>(param_int(t)) & 0xFFu; };
    // Read in parameter order, so the first bad text is the one reported.
    const std::uint32_t r = low8(red), g = low8(green), b = low8(blue);
    return r | (g << 8) | (b << 16);
}

void page_to_24bit(TIXBitmap& page)
{
    if (page.PixelFormat() == ix24RGB)
        return;
    // A change of pixel format rebuilds the image without its alpha channel.
    std::unique_ptr<TIXBitmap> alpha;
    if (page.HasAlphaChannel()) {
        alpha = std::make_unique<TIXBitmap>();
        alpha->Assign(page.AlphaChannel());
    }
    page.SetPixelFormat(ix24RGB);
    if (alpha)
        page.AlphaChannel()->Assign(alpha.get());
}

const std::string& TActionLine::P(int n) const { return com.params[static_cast<std::size_t>(n)]; }

namespace {

std::uint32_t rgb_at(const TActionLine& l, int n) { return param_rgb(l.P(n), l.P(n + 1), l.P(n + 2)); }

// ---- the rows of the geometry actions ----

int run_jpeg_resize(const TActionLine& l)
{
    const int kb = param_int(l.P(1)), q = param_int(l.P(2));
    return edit_jpeg_resize(l.page, kb, q);
}

int run_auto_rotate(const TActionLine& l)
{
    const std::uint32_t c = rgb_at(l, 1);
    const bool aa = param_flag(l.P(4));
    const int interpolation = param_int(l.P(5));
    const int mode = l.com.count == 5 ? 1 : param_int(l.P(6));
    return edit_auto_rotate(l.page, c, aa, interpolation, mode, l.host.host_file_name());
}

int run_auto_crop(const TActionLine& l)
{
    const bool corner_colour = param_flag(l.P(1));
    const int corner = param_int(l.P(2));
    const std::uint32_t c = rgb_at(l, 3);
    return edit_auto_crop(l.page, corner_colour, corner, c, param_int(l.P(6)));
}

int run_square(const TActionLine& l)
{
    const std::uint32_t c = rgb_at(l, 2);
    return edit_square(l.page, l.P(1), c, param_int(l.P(5)));
}

int run_canvas_size(const TActionLine& l)
{
    const int h = param_int(l.P(1)), w = param_int(l.P(2)), anchor = param_int(l.P(3));
    const std::uint32_t c = rgb_at(l, 4);
    return edit_canvas_size(l.page, h, w, anchor, c);
}

int run_resize(const TActionLine& l)
{
    const int h = param_int(l.P(1)), w = param_int(l.P(2));
    const int unit = param_int(l.P(3)) - 1, mode = param_int(l.P(4)) - 1;
    const bool no_enlarge = param_flag(l.P(5));
    int filter = 0;
    // The filter is optional, and a filter that is no number is the best one.
    if (l.com.count == 6 && !str_to_int_strict(l.P(6), filter))
        filter = 0;
    return edit_resize(l.page, h, w, unit, mode, no_enlarge, filter);
}

/// The output resolution that canvas_size2 and resize2 carry.
void set_dpi_from(const TActionLine& l, float resolution)
{
    if (resolution > 0)
        l.host.set_output_dpi(static_cast<int>(std::nearbyint(resolution)));
}

int run_canvas_size2(const TActionLine& l)
{
    const float h = param_float(l.P(1)), w = param_float(l.P(2)), res = param_float(l.P(3));
    const int size_unit = param_int(l.P(4)) - 1, res_unit = param_int(l.P(5)) - 1, anchor = param_int(l.P(6));
    const std::uint32_t c = rgb_at(l, 7);
    const int r = edit_canvas_size2(l.page, h, w, res, size_unit, res_unit, anchor, c);
    set_dpi_from(l, res);
    return r;
}

int run_resize2(const TActionLine& l)
{
    float h = param_float(l.P(1)), w = param_float(l.P(2));
    const float res = param_float(l.P(3));
    const int size_unit = param_int(l.P(4)) - 1, res_unit = param_int(l.P(5)) - 1, mode = param_int(l.P(6)) - 1;
    const bool no_enlarge = param_flag(l.P(7));
    const int filter = param_int(l.P(8));
    const int W = l.page.Width(), H = l.page.Height();
    const int r = edit_resize2(l.page, w, h, res, size_unit, res_unit, mode, no_enlarge, filter);
    // A page that was left alone because it would have grown keeps its own
    // resolution too.
    if (!(no_enlarge && W < w && H < h))
        set_dpi_from(l, res);
    return r;
}

int run_add_border(const TActionLine& l)
{
    const int d = param_int(l.P(1));
    const std::uint32_t c = rgb_at(l, 2);
    return edit_add_border(l.page, d, c, param_flag(l.P(5)), l.com.count == 6);
}

int run_crop(const TActionLine& l)
{
    if (l.com.count == 4) {
        const int t = param_int(l.P(1)), b = param_int(l.P(2)), le = param_int(l.P(3)), ri = param_int(l.P(4));
        return edit_crop(l.page, t, b, le, ri, true);
    }
    const int h = param_int(l.P(1)), w = param_int(l.P(2));
    return edit_crop(l.page, h, w, 0, 0, false);
}

int run_mirror(const TActionLine& l) { return edit_mirror(l.page, param_flag(l.P(1))); }

int run_rotate(const TActionLine& l)
{
    const int angle = param_int(l.P(1));
    const std::uint32_t c = rgb_at(l, 2);
    return edit_rotate(l.page, angle, c, l.P(5) == "-1");
}

int run_add_shadow(const TActionLine& l)
{
    const int blur = param_int(l.P(1)), d = param_int(l.P(2));
    const std::uint32_t shadow = rgb_at(l, 3), back = rgb_at(l, 6);
    return edit_add_shadow(l.page, blur, d, shadow, back);
}

int run_add_shadow2(const TActionLine& l)
{
    const int blur = param_int(l.P(1)), d = param_int(l.P(2));
    const std::uint32_t shadow = rgb_at(l, 3), back = rgb_at(l, 6);
    return edit_add_shadow2(l.page, blur, d, shadow, back, param_flag(l.P(9)), param_flag(l.P(10)));
}

int run_antialias(const TActionLine& l) { return edit_antialias(l.page, param_int(l.P(1))); }

int run_transparency(const TActionLine& l)
{
    const int r = param_int(l.P(1)), g = param_int(l.P(2)), b = param_int(l.P(3));
    return edit_transparency(l.page, r, g, b);
}

constexpr TActionCounts kAny{};
constexpr TActionCounts exactly(int a, int b = -2) { return TActionCounts{a, b}; }

/// In the interpreter's order of comparison.
constexpr bool yes = true, no = false;

const TActionKeyword kRows[] = {
    {"image_replace", exactly(2), yes, nullptr, "Image replace", ""},
    {"exposure", exactly(1), yes, nullptr, nullptr, "i"},
    {"upscale", exactly(1, 2), yes, nullptr, "Upscale", "ii"},
    {"jpeg_resize", exactly(2), yes, run_jpeg_resize, "Jpeg Resize", ""},
    {"auto_contrast", kAny, yes, nullptr, nullptr, ""},
    {"auto_enhance", exactly(1), yes, nullptr, "Auto Enhance", "i"},
    {"point", exactly(8), yes, nullptr, "Point", "iiiiiii"},
    {"line", exactly(9), yes, nullptr, "Line", "iiiiiiii"},
    {"rectangle", exactly(13), yes, nullptr, "Rectangle", "iiiiiiii..iii"},
    {"ellipse", exactly(13), yes, nullptr, "Ellipse", "iiiiiiii..iii"},
    {"stylize", exactly(1), no, nullptr, "Stylize", "i"},
    {"stylize2", exactly(2), yes, nullptr, "Stylize", "ii"},
    {"auto_rotate", kAny, no, run_auto_rotate, "Auto Rotate", ""},
    {"auto_crop", kAny, no, run_auto_crop, "Auto Crop", ""},
    {"split", kAny, yes, nullptr, "Split", "ii"},
    {"separate_rgb", kAny, yes, nullptr, "Separate RGB", "iii"},
    {"separate_cmyk", kAny, yes, nullptr, "Separate CMYK", "iiii"},
    {"auto_colors", kAny, no, nullptr, "Auto Color Correction", ""},
    {"invert", kAny, no, nullptr, "Invert", ""},
    {"square", kAny, no, run_square, "Auto Square", ""},
    {"canvas_size", kAny, no, run_canvas_size, "Canvas Size", ""},
    {"resize", kAny, no, run_resize, "Resize", ""},
    {"canvas_size2", kAny, no, run_canvas_size2, "Canvas Size", ""},
    {"clone", kAny, yes, nullptr, "Clone", "...iiiiiii"},
    {"resize2", kAny, no, run_resize2, "Resize", ""},
    {"bc", kAny, no, nullptr, "Brightness/Contrast", "ii"},
    {"gamma", kAny, no, nullptr, "Gamma Correction", ""},
    {"blur", kAny, no, nullptr, "Blur", ""},
    {"add_border", exactly(5, 6), no, run_add_border, "Border", ""},
    {"color_replace", kAny, no, nullptr, "Selective Color Change", "iiiiiii"},
    {"crop", kAny, no, run_crop, "Crop", ""},
    {"hue_sat", kAny, no, nullptr, "Hue/Saturation", "ii"},
    {"hls", kAny, no, nullptr, "Hue/Saturation", "iii"},
    {"hsv", kAny, no, nullptr, "HSV", "iii"},
    {"mirror", kAny, no, run_mirror, "Mirror", ""},
    {"rgb", kAny, no, nullptr, "Color Balance", "iii"},
    {"rotate", kAny, no, run_rotate, "Rotate", ""},
    {"add_shadow", kAny, no, run_add_shadow, "Shadow", ""},
    {"add_shadow2", kAny, no, run_add_shadow2, "Shadow", ""},
    {"sharpen", kAny, no, nullptr, "Sharpen", "i"},
    {"auto_sharp", kAny, no, nullptr, "Sharpen", ""},
    {"auto_white", kAny, no, nullptr, "White Balance (Auto)", ""},
    {"white_balance", kAny, no, nullptr, "White Balance", "iii"},
    {"unsharp_mask", kAny, no, nullptr, "Sharpen", "i"},
    {"remove_noise", kAny, no, nullptr, "Black & White Noise Remove", "i"},
    {"convert_to_black_white", kAny, no, nullptr, "Black & White", "i"},
    {"CHANGE_TO", exactly(1), no, nullptr, nullptr, "i"},
    {"CHANGE_TO_2", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_4", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_8", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_16", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_32", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_64", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_128", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_256", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_TRUE", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_GRAY", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_GRAY24", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_HIGH", kAny, no, nullptr, nullptr, ""},
    {"CHANGE_TO_NEGATIVE", kAny, no, nullptr, nullptr, ""},
    {"remove_distortion", kAny, yes, nullptr, "Lens Correction", "i"},
    {"jpeg_repair", kAny, yes, nullptr, "JPEG Artifacts Remove", ""},
    {"photo_filter", kAny, yes, nullptr, "Photo Filter", ".iiiii"},
    {"replace_background", kAny, yes, nullptr, "Background Change", "..iiii"},
    {"gaussian_blur", kAny, no, nullptr, "Gaussian Blur", "i"},
    {"split_blur", kAny, no, nullptr, "Split Blur", "i"},
    {"color_noise", kAny, no, nullptr, "Color Noise", "i"},
    {"mono_noise", kAny, no, nullptr, "Mono Noise", "i"},
    {"antialias", kAny, no, run_antialias, "Anti-aliasing", ""},
    {"fisheye", kAny, no, nullptr, "Fisheye", "i"},
    {"lightness", kAny, no, nullptr, "Lightness", "i"},
    {"darkness", kAny, no, nullptr, "Darkness", "i"},
    {"mosaic", kAny, no, nullptr, "Mosaic", "i"},
    {"twist", kAny, no, nullptr, "Twist", "i"},
    {"tile", kAny, no, nullptr, "Tile", "i"},
    {"trace", kAny, no, nullptr, "Trace", "i"},
    {"solorize", kAny, no, nullptr, "Solorize", "i"},
    {"posterize", kAny, no, nullptr, "Posterize", "i"},
    {"ripple_random", kAny, no, nullptr, "Ripple Random", "i"},
    {"ripple_tooth", kAny, no, nullptr, "Ripple Tooth", "i"},
    {"ripple_triangle", kAny, no, nullptr, "Ripple Triangle", "i"},
    {"spray", kAny, no, nullptr, "Spray", "i"},
    {"static_background", kAny, no, nullptr, "Static Background", ".iiii"},
    {"watermark", kAny, no, nullptr, "Image Watermark", ".iiii"},
    {"text_watermark", kAny, no, nullptr, "Text Watermark", ".iii.iiii....ii"},
    {"watermark2", kAny, no, nullptr, "Image Watermark", ".iiiii"},
    {"text_watermark2", kAny, no, nullptr, "Text Watermark", ".iii.iiii....iiii"},
    {"watermark3", kAny, no, nullptr, "Image Watermark", ".iiiiii"},
    {"watermark4", kAny, no, nullptr, nullptr, ".iiiiiii"},
    {"transparency", kAny, no, run_transparency, nullptr, ""},
};

} // namespace

const TActionKeyword* action_keywords(std::size_t& count)
{
    count = std::size(kRows);
    return kRows;
}

void read_int_params(const TActionKeyword& row, const Script_com& com)
{
    const std::string_view ints = row.ints;
    for (std::size_t i = 0; i < ints.size(); ++i)
        if (ints[i] == 'i')
            param_int(com.params[i + 1]);
}

std::string action_caption(const std::string& key)
{
    const std::string lower = plat::lower_ascii(key);
    if (lower.compare(0, 9, "change_to") == 0)
        return "Color Depth";
    if (lower == "canvas_size3")
        return "Canvas Size";
    for (const TActionKeyword& r : kRows)
        if (r.caption && lower == r.keyword)
            return r.caption;
    return key;
}

} // namespace tv
