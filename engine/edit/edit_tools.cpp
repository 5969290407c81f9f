// The actions that run a program of the utl folder on the page.
#include "engine/edit/edit_tools.h"

#include "engine/core/declare.h"
#include "engine/edit/edit_support.h"
#include "imaging/io/imageio.h"
#include "platform/cmdline.h"
#include "platform/paths.h"

#include <algorithm>
#include <functional>

namespace tv {

using edit::round_even;

namespace {

/// Temporary files of one action, deleted whatever way it ends.
class TTempFiles {
public:
    TTempFiles() = default;
    TTempFiles(const TTempFiles&) = delete;
    TTempFiles& operator=(const TTempFiles&) = delete;
    ~TTempFiles()
    {
        for (const std::string& f : files_)
            if (plat::file_exists(f))
                plat::delete_file(f);
    }
    /// A new name with the extension; two names taken in turn differ.
    std::string make(const std::string& ext)
    {
        files_.push_back(temp_path() + ext);
        return files_.back();
    }
    void add(const std::string& file) { files_.push_back(file); }

private:
    std::vector<std::string> files_;
};

/// Saves the page to the file (format by extension); true when it exists.
bool save_page(TIXBitmap& page, const std::string& file, const std::function<void(TIOParamBlock&)>& params = {})
{
    // An empty page has nothing to hand over (some writers would still
    // write a file, others raise).
    if (!edit::has_size(page))
        return edit::fail_no_page(), false;
    auto io = TImageIO::CreateFromBitmap(&page);
    if (params)
        params(io->Params());
    io->SaveToFile(file);
    if (plat::file_exists(file))
        return true;
    return edit::fail_because("the page could not be written for the outside program"), false;
}

/// The program's output as the new page; false (page unchanged) when there
/// is none or it cannot be read.
bool take_output(const std::string& file, TIXBitmap& page)
{
    TIXBitmap result;
    // What the program said is the reason, not the name of its scratch file.
    const std::string before = action_reason();
    if (!edit::load_picture(file, result)) {
        action_reason() = before;
        const std::string heard = tool_complaint();
        edit::fail_because(heard.empty() ? std::string("the outside program made no picture that can be read") : heard);
        return false;
    }
    page.Assign(&result);
    return true;
}

std::string q(const std::string& path) { return plat::quote_argument(path); }

int at_least_1(int v) { return std::max(1, edit::scaled(v)); }

/// The colour as the converter reads it, in double quotes.
std::string rgba(int r, int g, int b)
{
    return "\"rgba(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ", 1)\"";
}

} // namespace

int edit_auto_contrast(TIXBitmap& page)
{
    TTempFiles tmp;
    const std::string in = tmp.make(".tif"), out = tmp.make(".tif");
    if (!save_page(page, in))
        return 1;
    run_and_wait_stoppable(utl_program("f300_uni.exe") + " -autocontrast -quiet -out tiff -o " + q(out) + " " + q(in));
    if (!take_output(out, page))
        edit::proc_on(page)->Contrast(1);
    return 0;
}

int edit_upscale(TIXBitmap& page, int factor, int model)
{
    TTempFiles tmp;
    const std::string in = tmp.make(".png"), out = tmp.make(".png");
    const int W = page.Width(), H = page.Height();
    if (!save_page(page, in, [](TIOParamBlock& p) { p.SetPNG_Compression(1); }))
        return 1;
    // A page that compresses well is a drawing.
    std::string models = "models-upconv_7_photo";
    const std::int64_t size = file_size(in);
    if (model == 3 || (model == 1 && size > 0 && double(W) * H * 3 / double(size) > 3))
        models = "models-upconv_7_anime_style_art_rgb";
    const std::string folder = app_path() + "utl/up";
    const auto upscale = [&](const std::string& from, const std::string& to) {
        run_batch_in_folder(utl_program("up/up.exe") + " -i " + q(from) + " -o " + q(to) + " -n 2 -m " + models,
                            folder);
        return take_output(to, page);
    };
    if (upscale(in, out)) {
        if (factor == 4) {
            plat::delete_file(in);
            // A second pass from the first one's result; without it the
            // rest of the enlargement is a resampling.
            if (!upscale(out, in) && edit::may_make(page, page.Width() * 2LL, page.Height() * 2LL))
                edit::proc_on(page)->Resample(page.Width() * 2, page.Height() * 2, rfLinear, false);
        }
        return 0;
    }
    if (factor == 2 || factor == 4) {
        if (!edit::may_make(page, std::int64_t(W) * factor, std::int64_t(H) * factor))
            return 1;
        edit::proc_on(page)->Resample(W * factor, H * factor, rfLinear, false);
    }
    return 0;
}

int edit_draw_shape(TIXBitmap& page, TShapeKind kind, int x, int y, int w, int h, int round_point, int red,
                    int green, int blue, int size, bool antialias, bool filled, int fill_red, int fill_green,
                    int fill_blue)
{
    x = at_least_1(x);
    y = at_least_1(y);
    w = at_least_1(w);
    h = at_least_1(h);
    const int s = at_least_1(size);
    if (kind == TShapeKind::point && s == 1) {
        if (x < page.Width() && y < page.Height())
            page.SetPixels(x, y, TRGB{edit::clamp255(blue), edit::clamp255(green), edit::clamp255(red)});
        return 0;
    }
    if (page.Width() <= 1 && page.Height() <= 1)
        return edit::fail_because("a shape needs a page larger than one pixel");
    TTempFiles tmp;
    const std::string in = tmp.make(".bmp"), out = tmp.make(".bmp");
    if (!save_page(page, in, [](TIOParamBlock& p) {
            p.SetBitsPerSample(8);
            p.SetSamplesPerPixel(3);
        }))
        return 1;
    const std::string pen = rgba(red, green, blue), none = "\"rgba(0, 0, 0, 0)\"";
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    std::string cmd = utl_program("convert.bin") + " " + q(in) + " -compress lzw -stroke " + pen;
    if (!antialias)
        cmd += " +antialias";
    switch (kind) {
    case TShapeKind::point:
        if (round_point != 0) {
            cmd += " -fill " + pen + " -strokewidth 0 -draw \"circle " + n(x) + "," + n(y) + " " + n(std::int64_t(x) + s) + "," +
                   n(y) + "\"";
        } else {
            const int k = s / 2;
            cmd += " -fill " + pen + " -strokewidth 0 -draw \"rectangle " + n(std::int64_t(x) - k) + "," + n(std::int64_t(y) - k) + " " +
                   n(std::int64_t(x) + k) + "," + n(std::int64_t(y) + k) + "\"";
        }
        break;
    case TShapeKind::line:
        cmd += " -fill " + none + " -strokewidth " + n(s) + " -draw \"line " + n(x) + "," + n(y) + " " + n(std::int64_t(x) + w) +
               "," + n(std::int64_t(y) + h) + "\"";
        break;
    case TShapeKind::rectangle:
    case TShapeKind::ellipse:
        cmd += " -fill " + (filled ? rgba(fill_red, fill_green, fill_blue) : none) + " -strokewidth " + n(s);
        if (kind == TShapeKind::rectangle)
            cmd += " -draw \"rectangle " + n(x) + "," + n(y) + " " + n(std::int64_t(x) + w) + "," + n(std::int64_t(y) + h) + "\"";
        else
            cmd += " -draw \"ellipse " + n(std::int64_t(x) + w / 2) + "," + n(std::int64_t(y) + h / 2) + " " + n(w / 2) + "," + n(h / 2) +
                   " 0,360\"";
        break;
    }
    run_and_wait_stoppable(cmd + " " + q(out));
    return take_output(out, page) ? 0 : 1;
}

std::string distortion_coefficient(int strength)
{
    // The band follows the thousandths that are written, so that they keep
    // their place (2 gives -0.001, not -0.0001).
    // The factor is held in single precision: 10 gives 0.0044999998, -0.004.
    if (strength < 0) {
        const float a = float(-strength * 0.3 / 100);
        const int t = round_even(1000.0 * a);
        return (t < 10 ? "0.00" : t < 100 ? "0.0" : "0.") + std::to_string(t);
    }
    const float a = float(strength * 0.045 / 100);
    const int t = round_even(1000.0 * a);
    return (t == 0 ? "-0.000" : t < 10 ? "-0.00" : t < 100 ? "-0.0" : "-0.") + std::to_string(t);
}

int distort3(TIXBitmap& page, int strength, const std::string& program_folder)
{
    if (strength == 0)
        return 0;
    TTempFiles tmp;
    const std::string base = temp_path(), in = base + ".tif", out = base + "_corr.tif";
    tmp.add(in);
    tmp.add(out);
    if (!save_page(page, in))
        return 1;
    run_and_wait_stoppable(q(program_folder + "utl/distort.bin") + " -g 0:" + distortion_coefficient(strength) +
                           ":0:1 " + q(in));
    return take_output(out, page) ? 0 : 1;
}

} // namespace tv
