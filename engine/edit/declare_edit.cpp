// The action vocabulary: parameter conversions, the keyword table and the
// report captions.
#include "engine/edit/declare_edit.h"

#include "engine/core/declare.h"
#include "engine/edit/edit_support.h"
#include "engine/edit/edit_split.h"
#include "engine/edit/edit_stylize.h"
#include "engine/edit/edit_tools.h"
#include "imaging/container/ixbitmap.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <array>
#include <cmath>
#include <iterator>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace tv {

// These settings have one copy for the whole process, not one per thread. Only cancel_edit is
// atomic, so it is the only one that one thread may set while another reads it without further
// locking.
double edit_scale = 1.0;
std::atomic<bool> cancel_edit{false};
bool full_size_edit = false;
int edit_source_width = 0, edit_source_height = 0;

std::string& action_reason()
{
    // Each thread has its own text, so pages edited side by side do not overwrite each other's
    // reason. The caller gets a reference it may write through; the text stays until something on
    // the same thread replaces it.
    thread_local std::string reason;
    return reason;
}

// Bad text leaves by exception, not by a result code. The row functions below therefore convert
// their numbers before they call the edit, so that a bad line throws while the page is still
// untouched.
int param_int(std::string_view text)
{
    int v = 0;
    if (!str_to_int_strict(text, v))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

// Only the exact text "1" is true. "01", "true" and an empty text all count as false, and unlike
// param_int nothing here throws on nonsense.
bool param_flag(std::string_view text) { return text == "1"; }

float param_float(std::string_view text) { return parse_float_any_separator(text); }

std::uint32_t param_rgb(std::string_view red, std::string_view green, std::string_view blue)
{
    // Keeps the low eight bits instead of clamping: 300 becomes 44, 256 becomes 0 and -1 becomes
    // 255. The cast to unsigned comes first so that negative numbers wrap in a defined way.
    const auto low8 = [](std::string_view t) { return static_cast<std::uint32_t>(param_int(t)) & 0xFFu; };
    // Read in parameter order, so the first bad text is the one reported.
    const std::uint32_t r = low8(red), g = low8(green), b = low8(blue);
    // Red sits in the lowest byte. For 255, 128, 0 this gives 255 + 32768 + 0 = 33023, or
    // 0x0080FF.
    return r | (g << 8) | (b << 16);
}

// Converts in place and keeps the transparency. A page that is already 24-bit returns at once, so
// calling this again costs nothing.
void page_to_24bit(TIXBitmap& page)
{
    if (page.PixelFormat() == ix24RGB)
        return;
    // A change of pixel format rebuilds the image without its alpha channel.
    std::unique_ptr<TIXBitmap> alpha;
    // The copy has to be a bitmap of its own and has to be taken before SetPixelFormat, because
    // the page's own channel does not outlive that call.
    if (page.HasAlphaChannel()) {
        alpha = std::make_unique<TIXBitmap>();
        alpha->Assign(page.AlphaChannel());
    }
    page.SetPixelFormat(ix24RGB);
    if (alpha)
        page.AlphaChannel()->Assign(alpha.get());
}

// There is no range check, so n must lie inside params. The rows count their parameters from 1;
// entry 0 is not read by any of them.
const std::string& TActionLine::P(int n) const { return com.params[static_cast<std::size_t>(n)]; }

namespace {

// Packs three neighbouring parameters, red first: rgb_at(l, 3) reads P3, P4 and P5, and the next
// free parameter is n + 3.
std::uint32_t rgb_at(const TActionLine& l, int n) { return param_rgb(l.P(n), l.P(n + 1), l.P(n + 2)); }

// ---- the rows of the stylize, tool, split and clone actions ----

int run_upscale(const TActionLine& l)
{
    // The factor goes into a local first because C++ does not fix the order in which call
    // arguments are evaluated. With both conversions inside the call, either bad text could be the
    // one reported. Many rows below use locals for the same reason.
    const int factor = param_int(l.P(1));
    return edit_upscale(l.page, factor, l.com.count == 1 ? 1 : param_int(l.P(2)));
}

int run_auto_contrast(const TActionLine& l) { return edit_auto_contrast(l.page); }

/// The integer parameters first to last, in order, so the first bad text is
/// the one reported.
template <std::size_t N>
std::array<int, N> ints_from(const TActionLine& l, int first)
{
    std::array<int, N> v{};
    // The last index read is first + N - 1, so ints_from<3>(l, 11) reads P11 to P13. A bad text
    // throws out of the loop and the half-filled array is discarded.
    for (std::size_t i = 0; i < N; ++i)
        v[i] = param_int(l.P(first + static_cast<int>(i)));
    return v;
}

int run_point(const TActionLine& l)
{
    // A point has one coordinate pair, so zeros go where a line passes its second pair, and v[2]
    // goes where the other shapes pass 0. The fill arguments are fixed, as the line has no
    // parameters for them.
    const auto v = ints_from<7>(l, 1);
    return edit_draw_shape(l.page, TShapeKind::point, v[0], v[1], 0, 0, v[2], v[3], v[4], v[5], v[6],
                           param_flag(l.P(8)), true, 255, 255, 255);
}

int run_line(const TActionLine& l)
{
    // P1 to P4 are the two coordinate pairs. The 0 after them is the slot that only a point uses,
    // and P9 is the antialiasing flag.
    const auto v = ints_from<8>(l, 1);
    return edit_draw_shape(l.page, TShapeKind::line, v[0], v[1], v[2], v[3], 0, v[4], v[5], v[6], v[7],
                           param_flag(l.P(9)), true, 255, 255, 255);
}

template <TShapeKind kind>
int run_box_shape(const TActionLine& l)
{
    // Reads eight integers, two flags at P9 and P10, then three integers at P11 to P13, which
    // makes the 13 parameters its table rows demand. The shape is a template argument so that both
    // rows can hold a plain function pointer.
    const auto v = ints_from<8>(l, 1);
    const bool aa = param_flag(l.P(9)), filled = param_flag(l.P(10));
    const auto f = ints_from<3>(l, 11);
    return edit_draw_shape(l.page, kind, v[0], v[1], v[2], v[3], 0, v[4], v[5], v[6], v[7], aa, filled, f[0], f[1],
                           f[2]);
}

int run_stylize(const TActionLine& l) { return edit_stylize(l.page, param_int(l.P(1))); }

int run_stylize2(const TActionLine& l)
{
    const auto v = ints_from<2>(l, 1);
    return edit_stylize2(l.page, v[0], v[1]);
}

int run_split(const TActionLine& l)
{
    // The numbers are converted before the host is asked for a file, so a line with bad text
    // throws without having requested one.
    const auto v = ints_from<2>(l, 1);
    if (l.host.host_split_grid())
        return edit_split_grid(l.page, v[0], v[1]);
    // An empty answer means the host has no side file to give for this page, and the action fails
    // with a reason. In grid mode this point is not reached and no file is requested.
    const std::optional<std::string> file = l.host.host_side_file(TSideFile::split);
    return file ? edit_split(l.page, v[0], v[1], *file) : edit::fail_because("a page is split only once");
}

int run_separate_rgb(const TActionLine& l)
{
    const auto v = ints_from<3>(l, 1);
    const std::optional<std::string> file = l.host.host_side_file(TSideFile::separation);
    return file ? edit_separate_rgb(l.page, v[0], v[1], v[2], *file)
                : edit::fail_because("a page is separated into channels only once");
}

int run_separate_cmyk(const TActionLine& l)
{
    const auto v = ints_from<4>(l, 1);
    // This asks for the same kind of side file as separate_rgb, so to the host both actions make
    // the same request.
    const std::optional<std::string> file = l.host.host_side_file(TSideFile::separation);
    return file ? edit_separate_cmyk(l.page, v[0], v[1], v[2], v[3], *file)
                : edit::fail_because("a page is separated into channels only once");
}

int run_clone(const TActionLine& l)
{
    // The line gives height before width, while edit_clone takes width before height; keep the
    // swap in the call.
    const float h = param_float(l.P(1)), w = param_float(l.P(2)), res = param_float(l.P(3));
    const auto v = ints_from<4>(l, 4);
    const std::uint32_t c = rgb_at(l, 8);
    // P4 and P5 count from 1 in the line and from 0 in the call, so "1" is passed as 0. The last
    // flag is the reverse of param_flag: any text other than "0", even an empty one, turns it on.
    return edit_clone(l.page, v[0] - 1, v[1] - 1, w, h, res, v[2], v[3], c, l.P(11) != "0");
}

int run_remove_distortion(const TActionLine& l) { return distort3(l.page, param_int(l.P(1)), app_path()); }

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
    // The sixth parameter is optional. A line of exactly five parameters gets mode 1; with any
    // other count P6 is read and must be a number.
    const int mode = l.com.count == 5 ? 1 : param_int(l.P(6));
    return edit_auto_rotate(l.page, c, aa, interpolation, mode, l.host.host_file_name());
}

int run_auto_crop(const TActionLine& l)
{
    const bool corner_colour = param_flag(l.P(1));
    const int corner = param_int(l.P(2));
    // The colour takes P3 to P5 and is read into a local, so that bad colour text is reported
    // before a bad P6.
    const std::uint32_t c = rgb_at(l, 3);
    return edit_auto_crop(l.page, corner_colour, corner, c, param_int(l.P(6)));
}

int run_square(const TActionLine& l)
{
    // P1 is handed on as text and not converted here; the colour is P2 to P4 and the last number
    // is P5.
    const std::uint32_t c = rgb_at(l, 2);
    return edit_square(l.page, l.P(1), c, param_int(l.P(5)));
}

int run_canvas_size(const TActionLine& l)
{
    const int h = param_int(l.P(1)), w = param_int(l.P(2)), anchor = param_int(l.P(3));
    const std::uint32_t c = rgb_at(l, 4);
    return edit_canvas_size(l.page, h, w, anchor, c);
}

/// The output resolution that canvas_size2 and resize2 carry.
void set_dpi_from(const TActionLine& l, float resolution)
{
    // Zero or a negative number means the line carries no resolution, and the host keeps what it
    // has. Otherwise it is rounded to a whole number, halves going to the even neighbour in the
    // default rounding mode: 72.5 gives 72, 73.5 gives 74.
    if (resolution > 0)
        l.host.set_output_dpi(static_cast<int>(std::nearbyint(resolution)));
}

int run_canvas_size2(const TActionLine& l)
{
    const float h = param_float(l.P(1)), w = param_float(l.P(2)), res = param_float(l.P(3));
    // Units count from 1 in the line and from 0 in the engine, so unit "1" is passed as 0. The
    // anchor is passed as written.
    const int size_unit = param_int(l.P(4)) - 1, res_unit = param_int(l.P(5)) - 1, anchor = param_int(l.P(6));
    const std::uint32_t c = rgb_at(l, 7);
    const int r = edit_canvas_size2(l.page, h, w, res, size_unit, res_unit, anchor, c);
    // The resolution goes to the host whatever the edit returned; only an exception skips this
    // step.
    set_dpi_from(l, res);
    return r;
}

/// What a "resize" or "resize2" line does to a W x H page, and the output
/// resolution it carries (none: 0). Throws EConvertError as its parameters do.
TResizeStep resize_line(const Script_com& com, int W, int H, float& resolution)
{
    // Works on the bare command because resize_line_target has no page or host, only a Script_com.
    const auto P = [&](int n) -> const std::string& { return com.params[static_cast<std::size_t>(n)]; };
    // Cleared before anything can throw, so the caller does not see a stale value. A plain
    // "resize" leaves it at 0, which set_dpi_from ignores.
    resolution = 0;
    // Both table rows share one run function, so the name decides here how the parameters are
    // read. Any name but "resize" is read as "resize2"; callers must pass no other keyword.
    if (plat::lower_ascii(com.name) == "resize") {
        // Height comes first in the line. Note that resize_step takes height before width, while
        // resize2_step further down takes width before height.
        const int h = param_int(P(1)), w = param_int(P(2));
        const int unit = param_int(P(3)) - 1, mode = param_int(P(4)) - 1;
        const bool no_enlarge = param_flag(P(5));
        int filter = 0;
        // The filter is optional, and a filter that is no number is the best one.
        if (com.count == 6 && !str_to_int_strict(P(6), filter))
            filter = 0;
        return resize_step(W, H, h, w, unit, mode, no_enlarge, filter);
    }
    float h = param_float(P(1)), w = param_float(P(2));
    const float res = param_float(P(3));
    const int size_unit = param_int(P(4)) - 1, res_unit = param_int(P(5)) - 1, mode = param_int(P(6)) - 1;
    const bool no_enlarge = param_flag(P(7));
    // Unlike in "resize", the filter is required here, and text that is no number throws.
    const int filter = param_int(P(8));
    // With no_enlarge set, an 800 x 600 page and w 1000, h 700 after this call leave resolution at
    // 0. With h 500 only one side exceeds the page, so the line's resolution is still reported.
    TResizeStep step = resize2_step(W, H, w, h, res, size_unit, res_unit, mode, no_enlarge, filter);
    // A page that was left alone because it would have grown keeps its own
    // resolution too.
    if (!(no_enlarge && W < w && H < h))
        resolution = res;
    return step;
}

int run_resize(const TActionLine& l) { return run_resize_measured(l, l.page.Width(), l.page.Height()); }

int run_add_border(const TActionLine& l)
{
    const int d = param_int(l.P(1));
    const std::uint32_t c = rgb_at(l, 2);
    // The sixth parameter acts by being there: only the count is tested and its text is not read.
    return edit_add_border(l.page, d, c, param_flag(l.P(5)), l.com.count == 6);
}

int run_crop(const TActionLine& l)
{
    // The count selects the form. Four parameters are top, bottom, left and right; any other count
    // is read as height and width, with zeros in the unused places and false as the last argument.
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
    // The flag is on only for "-1"; a "1", which param_flag would accept, leaves it off.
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
    // The shadow colour is P3 to P5 and the background P6 to P8. The two flags may be converted
    // inside the call because param_flag cannot fail, so their order does not matter.
    const std::uint32_t shadow = rgb_at(l, 3), back = rgb_at(l, 6);
    return edit_add_shadow2(l.page, blur, d, shadow, back, param_flag(l.P(9)), param_flag(l.P(10)));
}

int run_antialias(const TActionLine& l) { return edit_antialias(l.page, param_int(l.P(1))); }

int run_transparency(const TActionLine& l)
{
    // The three values are passed separately and unmasked, so 300 reaches the edit as 300 instead
    // of being cut to 44 as in rgb_at.
    const int r = param_int(l.P(1)), g = param_int(l.P(2)), b = param_int(l.P(3));
    return edit_transparency(l.page, r, g, b);
}

// ---- the rows of the colour and tone actions ----

int run_exposure(const TActionLine& l) { return edit_exposure(l.page, param_int(l.P(1))); }
int run_auto_enhance(const TActionLine& l) { return edit_auto_enhance(l.page, param_int(l.P(1))); }
int run_auto_colors(const TActionLine& l) { return edit_auto_colors(l.page); }
int run_invert(const TActionLine& l) { return edit_invert(l.page); }

int run_bc(const TActionLine& l)
{
    const int b = param_int(l.P(1)), c = param_int(l.P(2));
    return edit_bc(l.page, b, c);
}

int run_gamma(const TActionLine& l) { return edit_gamma(l.page, param_float(l.P(1))); }

int run_color_replace(const TActionLine& l)
{
    int v[7];
    for (int i = 0; i < 7; ++i)
        v[i] = param_int(l.P(i + 1));
    return edit_color_replace(l.page, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

int run_hue_sat(const TActionLine& l)
{
    const int h = param_int(l.P(1)), s = param_int(l.P(2));
    return edit_hue_sat(l.page, h, s);
}

// Shares the edit of hue_sat and takes the saturation from P3: the parameters 10, 50, 20 do here
// what 10, 20 do for hue_sat.
int run_hls(const TActionLine& l)
{
    const int h = param_int(l.P(1));
    param_int(l.P(2));  // the lightness has no effect, but must be a number
    return edit_hue_sat(l.page, h, param_int(l.P(3)));
}

int run_hsv(const TActionLine& l)
{
    const int h = param_int(l.P(1)), s = param_int(l.P(2)), v = param_int(l.P(3));
    return edit_hsv(l.page, h, s, v);
}

int run_rgb(const TActionLine& l)
{
    const int r = param_int(l.P(1)), g = param_int(l.P(2)), b = param_int(l.P(3));
    return edit_rgb(l.page, r, g, b);
}

int run_auto_white(const TActionLine& l) { return edit_auto_white(l.page); }

int run_white_balance(const TActionLine& l)
{
    const int r = param_int(l.P(1)), g = param_int(l.P(2)), b = param_int(l.P(3));
    return edit_white_balance(l.page, r, g, b);
}

int run_remove_noise(const TActionLine& l)
{
    const int largest = param_int(l.P(1));
    return edit_remove_noise(l.page, largest, param_flag(l.P(2)));
}

int run_convert_to_black_white(const TActionLine& l)
{
    const int method = param_int(l.P(1));
    // The second parameter is read only when the line has exactly two; otherwise 0 is passed.
    return edit_convert_to_black_white(l.page, method, l.com.count == 2 ? param_int(l.P(2)) : 0);
}

int run_change_to_n(const TActionLine& l) { return edit_change_to(l.page, TChangeTo::colours, param_int(l.P(1))); }

/// The rows whose keyword names the colour count or the conversion.
template <TChangeTo kind, int colours>
int run_change_to(const TActionLine& l)
{
    // Nothing is read from the line, as both values are fixed by the table row. Rows of a kind
    // other than colours pass 0 as the count.
    return edit_change_to(l.page, kind, colours);
}

int run_photo_filter(const TActionLine& l)
{
    // Reading starts at P2 and ends at P6; P1 is not used. The last value is converted as an
    // integer before it is compared with 1, so text such as "yes" throws instead of counting as
    // false.
    int v[5];
    for (int i = 0; i < 5; ++i)
        v[i] = param_int(l.P(i + 2));
    return edit_photo_filter(l.page, v[0], v[1], v[2], v[3], v[4] == 1);
}

int run_replace_background(const TActionLine& l)
{
    const bool stretch = param_flag(l.P(2));
    const std::uint32_t c = rgb_at(l, 3);
    return edit_replace_background(l.page, l.P(1), stretch, c, param_int(l.P(6)));
}

/// The rows of one integer parameter.
template <int (*action)(TIXBitmap&, int)>
int run_int(const TActionLine& l)
{
    // The edit is a template argument, so each action gets its own plain function for the table
    // without a handwritten wrapper.
    return action(l.page, param_int(l.P(1)));
}

// ---- the rows of the filter and distortion actions ----

int run_image_replace(const TActionLine& l) { return edit_image_replace(l.page, l.P(1), l.P(2)); }
int run_blur(const TActionLine& l) { return edit_blur(l.page, param_float(l.P(1))); }
int run_auto_sharp(const TActionLine& l) { return edit_auto_sharp(l.page); }
int run_jpeg_repair(const TActionLine& l) { return edit_jpeg_repair(l.page, l.P(1), l.P(2)); }

// ---- the rows of the watermark actions ----

/// The transparent colour and tolerance of a long form, nothing in a short one.
struct TKey {
    // These defaults are what a short line passes on; the edit learns from this flag whether
    // colour and tolerance came from the line.
    bool on = false;
    std::uint32_t colour = 0;
    int tolerance = 0;
};

/// P2 to P4 and, in the long form, the key of P5 to P8; returns the index of
/// the first parameter after them.
int watermark_head(const TActionLine& l, int long_count, int& x, int& y, int& opacity, TKey& key)
{
    x = param_int(l.P(2));
    y = param_int(l.P(3));
    opacity = param_int(l.P(4));
    // The total count alone tells the forms apart. For "watermark", 9 parameters put the colour at
    // P5 to P7, the tolerance at P8 and the angle at P9; any other count is read as short, with
    // the angle at P5.
    if (l.com.count != long_count)
        return 5;
    key.on = true;
    key.colour = rgb_at(l, 5);
    key.tolerance = param_int(l.P(8));
    return 9;
}

int run_static_background(const TActionLine& l)
{
    int x, y, opacity;
    TKey key;
    const int n = watermark_head(l, 9, x, y, opacity, key);
    const bool pixels = param_int(l.P(n)) != 0;
    TIXBitmap background;
    // The picture is loaded only after all numbers are converted, so a bad number is reported
    // before a picture that does not load.
    if (!edit::load_picture(l.P(1), background))
        return 1;
    // The background comes first and the page second here, the reverse of the order in
    // edit_watermark.
    return edit_static_background(background, l.page, x, y, opacity, key.tolerance, key.on, key.colour, pixels);
}

int run_watermark(const TActionLine& l)
{
    int x, y, opacity;
    TKey key;
    const int n = watermark_head(l, 9, x, y, opacity, key);
    const int angle = param_int(l.P(n));
    TIXBitmap picture;
    if (!edit::load_picture(l.P(1), picture))
        return 1;
    return edit_watermark(l.page, picture, x, y, opacity, key.tolerance, key.on, key.colour, angle);
}

int run_watermark2(const TActionLine& l)
{
    int x, y, opacity;
    TKey key;
    const int n = watermark_head(l, 10, x, y, opacity, key);
    // Two parameters follow the head: P9 and P10 in the long form of 10, P5 and P6 in the short
    // one.
    const int size = param_int(l.P(n));
    const bool pixels = param_int(l.P(n + 1)) != 0;
    TIXBitmap picture;
    if (!edit::load_picture(l.P(1), picture))
        return 1;
    return edit_watermark2(l.page, picture, x, y, opacity, key.tolerance, key.on, key.colour, size, pixels);
}

/// watermark3 (page_relative false) and watermark4.
int run_watermark34(const TActionLine& l, bool page_relative)
{
    int x, y, opacity;
    TKey key;
    // Three parameters follow the head in watermark3 and four in watermark4. The long forms
    // therefore have 8 + 3 = 11 and 8 + 4 = 12 parameters.
    const int n = watermark_head(l, page_relative ? 12 : 11, x, y, opacity, key);
    const int scale = param_int(l.P(n)), angle = param_int(l.P(n + 1));
    const bool pixels = param_int(l.P(n + 2)) != 0;
    // The value -1 stands for "no percentage" and is what watermark3 passes on; only watermark4
    // has this parameter.
    const int percent = page_relative ? param_int(l.P(n + 3)) : -1;
    const std::string& file = l.P(1);
    if (!plat::file_exists(file))
        return edit::fail_because("the picture " + file + " is not there");
    const std::string ext = file_ext_lower(file);
    std::string* frames = l.host.host_frames_file();
    // Frame handling needs all three: a string supplied by the host, a watermark3 line and a .gif
    // or .tif picture. Every other case loads the file as one picture below.
    if (frames && !page_relative && (ext == ".gif" || ext == ".tif"))
        return edit_watermark3_frames(l.page, file, *frames, x, y, opacity, key.tolerance, key.on, key.colour, scale,
                                      angle, pixels);
    TIXBitmap picture;
    if (!edit::load_picture(file, picture))
        return 1;
    return edit_watermark3(l.page, picture, x, y, opacity, key.tolerance, key.on, key.colour, scale, angle, pixels,
                           percent);
}

int run_watermark3(const TActionLine& l) { return run_watermark34(l, false); }
int run_watermark4(const TActionLine& l) { return run_watermark34(l, true); }

/// The parameters both text watermarks share, converted in line order.
struct TTextArgs {
    // Members are initialised in the order declared here, not in the order of the constructor's
    // list. Since mode and angle stand before colour, they start at 0 and are converted in the
    // body; otherwise a bad P14 would be reported before a bad P7.
    int x, y, opacity, size, mode, angle;
    std::uint32_t colour;
    bool bold, italic, underline, strikeout;
    explicit TTextArgs(const TActionLine& l)
        : x(param_int(l.P(2))), y(param_int(l.P(3))), opacity(param_int(l.P(4))), size(param_int(l.P(6))),
          mode(0), angle(0), colour(rgb_at(l, 7)), bold(param_flag(l.P(10))), italic(param_flag(l.P(11))),
          underline(param_flag(l.P(12))), strikeout(param_flag(l.P(13)))
    {
        mode = param_int(l.P(14));
        angle = param_int(l.P(15));
    }
};

int run_text_watermark(const TActionLine& l)
{
    const TTextArgs a(l);
    return edit_text_watermark(l.page, l.P(1), l.P(5), l.host.host_source_name(), l.host.host_job_page(), a.x, a.y,
                               a.opacity, a.size, a.mode, a.bold, a.italic, a.underline, a.strikeout, a.colour,
                               a.angle);
}

int run_text_watermark2(const TActionLine& l)
{
    const TTextArgs a(l);
    // Converted before the page test, so a line with bad text fails even on pages it is not meant
    // for.
    const int only_page = param_int(l.P(16)), placement = param_int(l.P(17));
    // A line meant for another page of the file leaves this one alone.
    const int this_page = l.host.host_file_page();
    // A 0 on either side lifts the restriction. With only_page 3, file page 2 returns 0 with
    // nothing drawn, while page 3 goes on to the edit.
    if (only_page != 0 && this_page != 0 && only_page != this_page)
        return 0;
    return edit_text_watermark2(l.page, l.P(1), l.P(5), l.host.host_source_name(), l.host.host_job_page(), a.x,
                                a.y, a.opacity, a.size, a.mode, a.bold, a.italic, a.underline, a.strikeout, a.colour,
                                a.angle, only_page, placement);
}

constexpr TActionCounts kAny{};
// A row with one permitted count leaves b at -2, which no real number of parameters can equal.
constexpr TActionCounts exactly(int a, int b = -2) { return TActionCounts{a, b}; }

/// In the interpreter's order of comparison.
constexpr bool yes = true, no = false;

// For rows with kAny the run function itself chooses the form by com.count. Rows without a caption
// are shown under their own key by action_caption, apart from the CHANGE_TO family, which it names
// by prefix. A captioned keyword must be in lower case, or the lookup there will not find it.
const TActionKeyword kRows[] = {
    {"image_replace", exactly(2), yes, run_image_replace, "Image replace"},
    {"exposure", exactly(1), yes, run_exposure, nullptr},
    {"upscale", exactly(1, 2), yes, run_upscale, "Upscale"},
    {"jpeg_resize", exactly(2), yes, run_jpeg_resize, "Jpeg Resize"},
    {"auto_contrast", kAny, yes, run_auto_contrast, nullptr},
    {"auto_enhance", exactly(1), yes, run_auto_enhance, "Auto Enhance"},
    {"point", exactly(8), yes, run_point, "Point"},
    {"line", exactly(9), yes, run_line, "Line"},
    {"rectangle", exactly(13), yes, run_box_shape<TShapeKind::rectangle>, "Rectangle"},
    {"ellipse", exactly(13), yes, run_box_shape<TShapeKind::ellipse>, "Ellipse"},
    {"stylize", exactly(1), no, run_stylize, "Stylize"},
    {"stylize2", exactly(2), yes, run_stylize2, "Stylize"},
    {"auto_rotate", kAny, no, run_auto_rotate, "Auto Rotate"},
    {"auto_crop", kAny, no, run_auto_crop, "Auto Crop"},
    {"split", kAny, yes, run_split, "Split"},
    {"separate_rgb", kAny, yes, run_separate_rgb, "Separate RGB"},
    {"separate_cmyk", kAny, yes, run_separate_cmyk, "Separate CMYK"},
    {"auto_colors", kAny, no, run_auto_colors, "Auto Color Correction"},
    {"invert", kAny, no, run_invert, "Invert"},
    {"square", kAny, no, run_square, "Auto Square"},
    {"canvas_size", kAny, no, run_canvas_size, "Canvas Size"},
    {"resize", kAny, no, run_resize, "Resize"},
    {"canvas_size2", kAny, no, run_canvas_size2, "Canvas Size"},
    {"clone", kAny, yes, run_clone, "Clone"},
    {"resize2", kAny, no, run_resize, "Resize"},
    {"bc", kAny, no, run_bc, "Brightness/Contrast"},
    {"gamma", kAny, no, run_gamma, "Gamma Correction"},
    {"blur", kAny, no, run_blur, "Blur"},
    {"add_border", exactly(5, 6), no, run_add_border, "Border"},
    {"color_replace", kAny, no, run_color_replace, "Selective Color Change"},
    {"crop", kAny, no, run_crop, "Crop"},
    {"hue_sat", kAny, no, run_hue_sat, "Hue/Saturation"},
    {"hls", kAny, no, run_hls, "Hue/Saturation"},
    {"hsv", kAny, no, run_hsv, "HSV"},
    {"mirror", kAny, no, run_mirror, "Mirror"},
    {"rgb", kAny, no, run_rgb, "Color Balance"},
    {"rotate", kAny, no, run_rotate, "Rotate"},
    {"add_shadow", kAny, no, run_add_shadow, "Shadow"},
    {"add_shadow2", kAny, no, run_add_shadow2, "Shadow"},
    {"sharpen", kAny, no, run_int<edit_sharpen>, "Sharpen"},
    {"auto_sharp", kAny, no, run_auto_sharp, "Sharpen"},
    {"auto_white", kAny, no, run_auto_white, "White Balance (Auto)"},
    {"white_balance", kAny, no, run_white_balance, "White Balance"},
    {"unsharp_mask", kAny, no, run_int<edit_unsharp_mask>, "Sharpen"},
    {"remove_noise", kAny, no, run_remove_noise, "Black & White Noise Remove"},
    {"convert_to_black_white", kAny, no, run_convert_to_black_white, "Black & White"},
    {"CHANGE_TO", exactly(1), no, run_change_to_n, nullptr},
    {"CHANGE_TO_2", kAny, no, run_change_to<TChangeTo::colours, 2>, nullptr},
    {"CHANGE_TO_4", kAny, no, run_change_to<TChangeTo::colours, 4>, nullptr},
    {"CHANGE_TO_8", kAny, no, run_change_to<TChangeTo::colours, 8>, nullptr},
    {"CHANGE_TO_16", kAny, no, run_change_to<TChangeTo::colours, 16>, nullptr},
    {"CHANGE_TO_32", kAny, no, run_change_to<TChangeTo::colours, 32>, nullptr},
    {"CHANGE_TO_64", kAny, no, run_change_to<TChangeTo::colours, 64>, nullptr},
    {"CHANGE_TO_128", kAny, no, run_change_to<TChangeTo::colours, 128>, nullptr},
    {"CHANGE_TO_256", kAny, no, run_change_to<TChangeTo::colours, 256>, nullptr},
    {"CHANGE_TO_TRUE", kAny, no, run_change_to<TChangeTo::true_colour, 0>, nullptr},
    {"CHANGE_TO_GRAY", kAny, no, run_change_to<TChangeTo::gray, 0>, nullptr},
    {"CHANGE_TO_GRAY24", kAny, no, run_change_to<TChangeTo::gray24, 0>, nullptr},
    {"CHANGE_TO_HIGH", kAny, no, run_change_to<TChangeTo::high, 0>, nullptr},
    {"CHANGE_TO_NEGATIVE", kAny, no, run_change_to<TChangeTo::negative, 0>, nullptr},
    {"remove_distortion", kAny, yes, run_remove_distortion, "Lens Correction"},
    {"jpeg_repair", kAny, yes, run_jpeg_repair, "JPEG Artifacts Remove"},
    {"photo_filter", kAny, yes, run_photo_filter, "Photo Filter"},
    {"replace_background", kAny, yes, run_replace_background, "Background Change"},
    {"gaussian_blur", kAny, no, run_int<edit_gaussian_blur>, "Gaussian Blur"},
    {"split_blur", kAny, no, run_int<edit_split_blur>, "Split Blur"},
    {"color_noise", kAny, no, run_int<edit_color_noise>, "Color Noise"},
    {"mono_noise", kAny, no, run_int<edit_mono_noise>, "Mono Noise"},
    {"antialias", kAny, no, run_antialias, "Anti-aliasing"},
    {"fisheye", kAny, no, run_int<edit_fisheye>, "Fisheye"},
    {"lightness", kAny, no, run_int<edit_lightness>, "Lightness"},
    {"darkness", kAny, no, run_int<edit_darkness>, "Darkness"},
    {"mosaic", kAny, no, run_int<edit_mosaic>, "Mosaic"},
    {"twist", kAny, no, run_int<edit_twist>, "Twist"},
    {"tile", kAny, no, run_int<edit_tile>, "Tile"},
    {"trace", kAny, no, run_int<edit_trace>, "Trace"},
    {"solorize", kAny, no, run_int<edit_solorize>, "Solorize"},
    {"posterize", kAny, no, run_int<edit_posterize>, "Posterize"},
    {"ripple_random", kAny, no, run_int<edit_ripple_random>, "Ripple Random"},
    {"ripple_tooth", kAny, no, run_int<edit_ripple_tooth>, "Ripple Tooth"},
    {"ripple_triangle", kAny, no, run_int<edit_ripple_triangle>, "Ripple Triangle"},
    {"spray", kAny, no, run_int<edit_spray>, "Spray"},
    {"static_background", kAny, no, run_static_background, "Static Background"},
    {"watermark", kAny, no, run_watermark, "Image Watermark"},
    {"text_watermark", kAny, no, run_text_watermark, "Text Watermark"},
    {"watermark2", kAny, no, run_watermark2, "Image Watermark"},
    {"text_watermark2", kAny, no, run_text_watermark2, "Text Watermark"},
    {"watermark3", kAny, no, run_watermark3, "Image Watermark"},
    {"watermark4", kAny, no, run_watermark4, nullptr},
    {"transparency", kAny, no, run_transparency, nullptr},
};

} // namespace

// The table is static: the pointer stays valid for the whole run and must not be freed. The count
// is the number of rows, as there is no end marker.
const TActionKeyword* action_keywords(std::size_t& count)
{
    count = std::size(kRows);
    return kRows;
}

std::string action_caption(const std::string& key)
{
    const std::string lower = plat::lower_ascii(key);
    // Nine is the length of "change_to", so "CHANGE_TO_16" and "CHANGE_TO_GRAY" both match. A
    // shorter key simply compares unequal.
    if (lower.compare(0, 9, "change_to") == 0)
        return "Color Depth";
    // This keyword has no row in the table, so its caption has to be given by hand.
    if (lower == "canvas_size3")
        return "Canvas Size";
    // The first row of each keyword that has a caption.
    static const std::unordered_map<std::string_view, const char*> captions = [] {
        // Built once, on the first call that gets this far; C++ guarantees that even when several
        // threads arrive together. emplace does not replace an existing entry, which is what lets
        // the first row win.
        std::unordered_map<std::string_view, const char*> m;
        for (const TActionKeyword& r : kRows)
            if (r.caption)
                m.emplace(r.keyword, r.caption);
        return m;
    }();
    if (const auto it = captions.find(lower); it != captions.end())
        return it->second;
    // An unknown or uncaptioned keyword comes back as it was given, in its original case.
    return key;
}

int run_resize_measured(const TActionLine& l, int W, int H)
{
    float resolution = 0;
    // resize_line runs before apply_resize_step is entered, so a bad parameter throws before the
    // page is changed.
    const int r = apply_resize_step(l.page, resize_line(l.com, W, H, resolution));
    set_dpi_from(l, resolution);
    return r;
}

// Works out the size a resize line would give without needing the page. On every false return w
// and h are left as they were.
bool resize_line_target(const Script_com& com, int W, int H, int& w, int& h)
{
    const std::string name = plat::lower_ascii(com.name);
    if (name != "resize" && name != "resize2")
        return false;
    float resolution = 0;
    TResizeStep step;
    try {
        // Bad parameters only mean that no target can be told here; the same line still throws
        // when it is actually run.
        step = resize_line(com, W, H, resolution);
    } catch (const std::exception&) {
        return false;
    }
    // A size is reported only when both sides are at least one pixel and the filter is one of
    // these two; a step with another filter gives no target.
    if (step.width < 1 || step.height < 1 || (step.filter != rfLanczos3 && step.filter != rfFastLinear))
        return false;
    w = step.width;
    h = step.height;
    return true;
}

} // namespace tv
