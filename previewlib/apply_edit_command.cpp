// The preview's vocabulary: which action names it knows, which parameter
// counts each accepts and which rows let their errors reach the caller. The
// parameters are converted by the engine's own rows wherever the preview
// converts them alike, so every action has one implementation.
#include "previewlib/apply_edit_command.h"

#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "imaging/container/ixbitmap.h"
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
    if (!row)
        return 1;
    if (!row->run) {
        // The routine is not part of this build; a bad number still fails
        // where the action would.
        read_int_params(*row, l.com);
        return 1;
    }
    return row->run(l);
}

// ---- rows whose conversion differs from the engine's ----

int run_resize(const TActionLine& l)
{
    // The sixth parameter is the filter, and here it must be a number.
    if (l.com.count == 6)
        param_int(l.P(6));
    return run_engine_row("resize", l);
}

/// How a row converts its parameters.
enum class TConv : unsigned char {
    engine,  ///< as the engine's row of the same name
    own,     ///< by `own`
};

enum class TCount : unsigned char { any, exactly };

struct TPreviewRow {
    const char* name;  ///< lower case; the CHANGE_TO family upper case
    TCount count;
    int a, b;          ///< the accepted counts of an `exactly` row (b = -2: one count)
    bool guarded;      ///< errors stay inside the row
    TConv conv;
    int (*own)(const TActionLine&);

    bool accepts(int n) const { return count == TCount::any || n == a || n == b; }
};

constexpr bool guarded = true, unguarded = false;
constexpr TPreviewRow any(const char* name, bool g = guarded, TConv c = TConv::engine)
{
    return {name, TCount::any, 0, -2, g, c, nullptr};
}
constexpr TPreviewRow exactly(const char* name, int a, int b = -2, bool g = guarded, TConv c = TConv::engine)
{
    return {name, TCount::exactly, a, b, g, c, nullptr};
}
constexpr TPreviewRow own(TPreviewRow r, int (*f)(const TActionLine&))
{
    r.conv = TConv::own;
    r.own = f;
    return r;
}

// In the order of comparison. Split draws its cut lines and a separation
// shows its first page because the preview's host lends no side file.
const TPreviewRow kRows[] = {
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
    any("upscale"),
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
    any("static_background", unguarded),
    any("watermark", unguarded),
    any("text_watermark"),
    any("watermark2", unguarded),
    any("text_watermark2", unguarded),
    any("watermark3", unguarded),
    any("watermark4", unguarded),
};

void run_row(const TPreviewRow& row, const TActionLine& l)
{
    switch (row.conv) {
    case TConv::engine:
        run_engine_row(row.name, l);
        break;
    case TConv::own:
        row.own(l);
        break;
    }
}

/// The stop entry point runs on another thread than the edit: the two flags
/// change together, so a stop meant for the last full-size edit cannot
/// cancel a preview edit that is just starting.
std::mutex stop_lock;

} // namespace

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
    for (const TPreviewRow& row : kRows) {
        const std::string_view name = row.name;
        if ((name.starts_with("CHANGE_TO") ? upper : lower) != name || !row.accepts(com.count))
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
