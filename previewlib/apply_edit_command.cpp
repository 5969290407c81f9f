// The preview's vocabulary: which action names it knows, which parameter
// counts each accepts and which rows let their errors reach the caller. The
// parameters are converted by the engine's own rows wherever the preview
// converts them alike, so every action has one implementation.
#include "previewlib/apply_edit_command.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <iterator>
#include <mutex>
#include <string_view>

namespace tv {

namespace {

/// What an action of the preview learns of its job: the document the page
/// came from, and that it is the first page. The preview writes no file, so
/// a resolution has nowhere to go.
class TPreviewHost final : public TActionHost {
public:
    explicit TPreviewHost(const std::string& source) : source_(source) {}
    const std::string& host_file_name() const override { return source_; }
    int host_job_page() const override { return 1; }
    void set_output_dpi(int) override {}
    const std::string& host_source_name() const override { return source_; }
    int host_file_page() const override { return 0; }
    std::string* host_frames_file() override { return nullptr; }

private:
    const std::string& source_;
};

const TActionKeyword* engine_row(std::string_view keyword)
{
    std::size_t n = 0;
    const TActionKeyword* rows = action_keywords(n);
    for (std::size_t i = 0; i < n; ++i)
        if (keyword == rows[i].keyword)
            return &rows[i];
    return nullptr;
}

int run_engine_row(std::string_view keyword, const TActionLine& l)
{
    const TActionKeyword* row = engine_row(keyword);
    return row ? row->run(l) : 1;
}

// ---- rows whose conversion differs from the engine's ----

int run_resize(const TActionLine& l)
{
    // The sixth parameter is the filter, and here it must be a number.
    if (l.com.count == 6)
        param_int(l.P(6));
    return run_engine_row("resize", l);
}

int run_upscale(const TActionLine& l)
{
    // The model is always read: a line with the factor alone does nothing.
    param_int(l.P(2));
    return run_engine_row("upscale", l);
}

/// A background or scaled picture that is not there shows nothing, whatever
/// the other parameters say.
int run_with_picture(std::string_view keyword, const TActionLine& l)
{
    if (!plat::file_exists(l.P(1)))
        return 0;
    return run_engine_row(keyword, l);
}

int run_static_background(const TActionLine& l) { return run_with_picture("static_background", l); }
int run_watermark3(const TActionLine& l) { return run_with_picture("watermark3", l); }
int run_watermark4(const TActionLine& l) { return run_with_picture("watermark4", l); }

constexpr bool guarded = true, unguarded = false;
constexpr TActionCounts kAny{};

constexpr TPreviewKeyword any(const char* name, bool g = guarded) { return {name, kAny, g, nullptr}; }
constexpr TPreviewKeyword exactly(const char* name, int a, int b = -2) { return {name, {a, b}, guarded, nullptr}; }
constexpr TPreviewKeyword own(TPreviewKeyword r, int (*f)(const TActionLine&))
{
    r.own = f;
    return r;
}

// In the order of comparison. Split draws its cut lines and a separation
// shows its first page because the preview's host lends no side file.
const TPreviewKeyword kRows[] = {
    exactly("image_replace", 2),
    exactly("exposure", 1),
    exactly("auto_enhance", 1),
    any("auto_contrast"),
    exactly("point", 8),
    exactly("line", 9),
    exactly("rectangle", 13),
    exactly("ellipse", 13),
    exactly("stylize", 1),
    exactly("stylize2", 2),
    any("auto_rotate"),
    exactly("jpeg_resize", 2),
    any("auto_crop"),
    any("split"),
    exactly("separate_rgb", 3),
    exactly("separate_cmyk", 4),
    any("clone"),
    own(any("upscale"), run_upscale),
    any("auto_colors"),
    any("invert"),
    any("square", unguarded),
    any("canvas_size", unguarded),
    own(any("resize"), run_resize),
    any("canvas_size2"),
    any("resize2"),
    any("bc"),
    any("gamma"),
    any("blur"),
    exactly("add_border", 5, 6),
    any("color_replace"),
    // Four parameters are margins, two a centred size; other counts nothing.
    exactly("crop", 4, 2),
    any("hue_sat"),
    any("hls"),
    any("hsv"),
    any("mirror"),
    any("rgb"),
    any("rotate"),
    any("add_shadow"),
    any("add_shadow2"),
    any("sharpen"),
    any("auto_sharp"),
    any("auto_white"),
    any("white_balance"),
    any("unsharp_mask"),
    any("remove_noise"),
    any("convert_to_black_white"),
    exactly("CHANGE_TO", 1),
    any("CHANGE_TO_2"),
    any("CHANGE_TO_4"),
    any("CHANGE_TO_8"),
    any("CHANGE_TO_16"),
    any("CHANGE_TO_32"),
    any("CHANGE_TO_64"),
    any("CHANGE_TO_128"),
    any("CHANGE_TO_256"),
    any("CHANGE_TO_GRAY"),
    any("CHANGE_TO_GRAY24"),
    any("CHANGE_TO_HIGH"),
    any("CHANGE_TO_TRUE"),
    any("CHANGE_TO_NEGATIVE"),
    any("remove_distortion"),
    any("jpeg_repair"),
    any("photo_filter"),
    any("replace_background"),
    any("gaussian_blur"),
    any("split_blur"),
    any("color_noise"),
    any("mono_noise"),
    any("antialias"),
    any("fisheye"),
    any("lightness"),
    any("darkness"),
    any("mosaic"),
    any("twist"),
    any("tile"),
    any("trace"),
    any("solorize"),
    any("posterize"),
    any("ripple_random"),
    any("ripple_tooth"),
    any("ripple_triangle"),
    any("spray"),
    own(any("static_background", unguarded), run_static_background),
    any("watermark", unguarded),
    any("text_watermark"),
    any("watermark2", unguarded),
    any("text_watermark2", unguarded),
    own(any("watermark3", unguarded), run_watermark3),
    own(any("watermark4", unguarded), run_watermark4),
};

void run_row(const TPreviewKeyword& row, const TActionLine& l)
{
    if (row.own)
        row.own(l);
    else
        run_engine_row(row.name, l);
}

/// The stop entry point runs on another thread than the edit: the two flags
/// change together, so a stop meant for the last full-size edit cannot
/// cancel a preview edit that is just starting.
std::mutex stop_lock;

} // namespace

const TPreviewKeyword* preview_keywords(std::size_t& count)
{
    count = std::size(kRows);
    return kRows;
}

void reset_stop(bool full_size)
{
    const std::lock_guard<std::mutex> hold(stop_lock);
    full_size_edit = full_size;
    cancel_edit = false;
}

void request_stop()
{
    const std::lock_guard<std::mutex> hold(stop_lock);
    if (full_size_edit)
        cancel_edit = true;
}

void begin_edit(int a, int b, const std::string& temp_folder)
{
    set_declare_temp_folder(temp_folder);
    reset_stop(a == b && a == 1);
}

void apply_edit_lines(const std::vector<std::string>& lines, int a, int b, const std::string& source_file,
                      TIXBitmap& page, bool guarded)
{
    if (lines.empty())
        return;
    edit_scale = static_cast<double>(a) / b;
    for (const std::string& line : lines) {
        if (cancel_edit.load())
            break;
        if (!guarded) {
            apply_edit_command(line, source_file, page);
            continue;
        }
        try {
            apply_edit_command(line, source_file, page);
        } catch (const std::exception&) {
            // A failed line leaves the page as it was; the next one runs.
        }
    }
}

void edit_result_to_24bit(TIXBitmap& page)
{
    if (page.PixelFormat() == ix1g)
        page.SetPixelFormat(ix24RGB);
}

void apply_edit_command(const std::string& line, const std::string& source_file, TIXBitmap& page)
{
    if (cancel_edit.load())
        return;
    Script_com com;
    command_params(line, com);
    const std::string lower = plat::lower_ascii(command_name(line));
    const std::string upper = plat::upper_ascii(com.name);
    // A line too long for the record names an action but carries nothing.
    if (com.count < 0)
        return;
    TPreviewHost host(source_file);
    const TActionLine args{page, com, host};
    for (const TPreviewKeyword& row : kRows) {
        const std::string_view name = row.name;
        if ((name.starts_with("CHANGE_TO") ? upper : lower) != name || !row.counts.accepts(com.count))
            continue;
        if (!row.guarded) {
            run_row(row, args);
            continue;
        }
        try {
            run_row(row, args);
        } catch (const std::exception&) {
            // The page stays as the routine left it; the next line runs.
        }
    }
}

} // namespace tv
