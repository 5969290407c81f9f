// Split, channel separation and clone.
#include "engine/edit/edit_split.h"

#include "engine/core/declare.h"
#include "engine/edit/edit_support.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tv {

using edit::round_even;

namespace {

/// The most tiles a split writes: each becomes a page of the output.
constexpr std::int64_t kMaxTiles = 10000;

} // namespace

int edit_split_grid(TIXBitmap& page, int rows, int columns)
{
    if (rows < 1 || columns < 1)
        return edit::fail_because(std::to_string(rows) + " rows and " + std::to_string(columns) +
                                  " columns: at least 1 of each is needed");
    const int W = page.Width(), H = page.Height();
    // More columns than pixels put a line on every column, as many as
    // there are pixels do.
    columns = std::min(columns, std::max(W, 1));
    // Across, the exact fraction accumulates; down, the rounded step.
    const float step_x = float(W) / float(columns);
    float s = 0;
    for (int k = 1; k < columns; ++k) {
        s += step_x;
        const int x = round_even(s);
        page.FillRect(x, 0, x, H - 1, 0);
    }
    const int step_y = round_even(double(H) / rows);
    // Lines below the page draw nothing; a step of 0 draws one line at the top.
    const std::int64_t last = step_y == 0 ? std::min(rows, 2) : std::min<std::int64_t>(rows, H / step_y + 1);
    for (std::int64_t j = 1; j < last; ++j) {
        const std::int64_t y = j * step_y;
        page.FillRect(0, int(y), W - 1, int(y), 0);
    }
    return 0;
}

int edit_split(TIXBitmap& page, int rows, int columns, const std::string& file)
{
    if (rows < 1 || columns < 1)
        return edit::fail_because(std::to_string(rows) + " rows and " + std::to_string(columns) +
                                  " columns: at least 1 of each is needed");
    const int W = page.Width(), H = page.Height();
    const int tw = round_even(double(W) / columns), th = round_even(double(H) / rows);
    // The last column and row take the rest, which is nothing when there are
    // more tiles than pixels.
    const int last_w = W - (columns - 1) * tw, last_h = H - (rows - 1) * th;
    if (tw < 1 || th < 1 || last_w < 1 || last_h < 1)
        return 1;
    if (std::int64_t(rows) * columns > kMaxTiles) {
        action_reason() = std::to_string(std::int64_t(rows) * columns) + " tiles are more than the " +
                          std::to_string(kMaxTiles) + " a split may write";
        return 1;
    }
    try {
        int n = 1;
        for (int j = 0; j < rows; ++j)
            for (int k = 0; k < columns; ++k) {
                const int x = k * tw, y = j * th;
                const int w = k == columns - 1 ? last_w : tw, h = j == rows - 1 ? last_h : th;
                TIXBitmap tile;
                if (!tile.Allocate(w, h, page.PixelFormat()))
                    return 1;
                page.CopyPaletteTo(&tile);
                page.CopyRectTo(&tile, x, y, 0, 0, w, h);
                auto io = TImageIO::CreateFromBitmap(&tile);
                if (!edit::write_tiff_page(*io, file, n++))
                    return 1;
            }
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}

namespace {

/// One channel of a separation: its flag and its byte within a pixel.
struct TPlane {
    int flag;
    int byte;
};

/// Writes one gray page per chosen plane of the converted copy's pixels
/// (`bytes` per pixel); without a file the first page replaces the page.
int separate(TIXBitmap& page, TIXPixelFormat format, int bytes, const std::vector<TPlane>& planes,
             const std::string& file)
{
    bool any = false;
    for (const TPlane& p : planes)
        any = any || p.flag == 1;
    if (!any)
        return 1;
    const std::string target = file.empty() ? temp_path() + ".tif" : file;
    TIXBitmap copy;
    copy.Assign(&page);
    copy.SetPixelFormat(format);
    const int W = copy.Width(), H = copy.Height();
    TIXBitmap gray;
    if (W < 1 || H < 1 || !gray.Allocate(W, H, ix8g))
        return 1;
    auto io = TImageIO::CreateFromBitmap(&gray);
    io->Params().SetBitsPerSample(8);
    io->Params().SetSamplesPerPixel(1);
    int n = plat::file_exists(target) ? 0 : 1;
    if (n == 0) {
        io->ParamsFromFile(target);
        n = io->Params().TIFF_ImageCount() + 1;
        io->Params().SetBitsPerSample(8);
        io->Params().SetSamplesPerPixel(1);
    }
    for (const TPlane& p : planes) {
        if (p.flag != 1)
            continue;
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* src = copy.ScanLine(y);
            std::uint8_t* dst = gray.ScanLine(y);
            for (int x = 0; x < W; ++x)
                dst[x] = src[x * bytes + p.byte];
        }
        if (!edit::write_tiff_page(*io, target, n++))
            break;
    }
    if (!file.empty())
        return plat::file_exists(file) ? 0 : 1;
    if (!plat::file_exists(target))
        return 1;
    TIXBitmap first;
    auto in = TImageIO::CreateFromBitmap(&first);
    in->LoadFromFile(target);
    plat::delete_file(target);
    if (in->Aborting() || !edit::has_size(first))
        return 1;
    page.Assign(&first);
    return 0;
}

} // namespace

int edit_separate_rgb(TIXBitmap& page, int red, int green, int blue, const std::string& file)
{
    // Pixels are stored blue, green, red.
    return separate(page, ix24RGB, 3, {{red, 2}, {green, 1}, {blue, 0}}, file);
}

int edit_separate_cmyk(TIXBitmap& page, int cyan, int magenta, int yellow, int black, const std::string& file)
{
    return separate(page, ixCMYK, 4, {{cyan, 0}, {magenta, 1}, {yellow, 2}, {black, 3}}, file);
}

int edit_clone(TIXBitmap& page, int size_unit, int res_unit, float width, float height, float resolution, int rows,
               int columns, std::uint32_t colour, bool fit)
{
    if (rows < 1 || columns < 1)
        return edit::fail_because(std::to_string(rows) + " rows and " + std::to_string(columns) +
                                  " columns: at least 1 of each is needed");
    const float d = edit::dpi_of(resolution, res_unit);
    const float w = edit::to_pixels(width, d, size_unit), h = edit::to_pixels(height, d, size_unit);
    if (!edit::has_size(page))
        return 1;
    // Checked as 64-bit sizes, so that a canvas beyond any int says why it is refused.
    const auto px = [](double v) { return v == v ? std::int64_t(std::nearbyint(std::clamp(v, -1e15, 1e15))) : 0; };
    if (!edit::may_make(page, px(w / edit_scale), px(h / edit_scale)))
        return 1;
    const int cw_px = round_even(w / edit_scale), ch_px = round_even(h / edit_scale);
    const float cw = float(w / edit_scale / columns), ch = float(h / edit_scale / rows);
    TIXBitmap copy;
    copy.Assign(&page);
    page_to_24bit(copy);
    if (fit)
        copy.Resample(std::max(1, round_even(cw)), std::max(1, round_even(ch)), rfTriangle, true);
    TIXBitmap canvas;
    if (!canvas.Allocate(cw_px, ch_px, ix24RGB))
        return 1;
    canvas.Fill(colour);
    const int pw = copy.Width(), ph = copy.Height();
    // Every copy costs its pixels on the canvas: copies that overlap by the
    // million make no picture anyone asked for.
    const double work = double(rows) * columns * std::min(double(pw) * ph, double(cw_px) * ch_px);
    if (work > double(IXPixelBudget())) {
        action_reason() = std::to_string(std::int64_t(rows) * columns) + " copies of " + std::to_string(pw) + " x " +
                          std::to_string(ph) + " pixels are more than a canvas of " + std::to_string(cw_px) + " x " +
                          std::to_string(ch_px) + " can show";
        return 1;
    }
    const int dx = fit ? round_even((cw - float(pw)) / 2) : 0, dy = fit ? round_even((ch - float(ph)) / 2) : 0;
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < columns; ++k)
            copy.CopyRectTo(&canvas, 0, 0, round_even(cw * float(k)) + dx, round_even(ch * float(i)) + dy, pw, ph);
    page.Assign(&canvas);
    return 0;
}

} // namespace tv
