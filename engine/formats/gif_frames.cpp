/*
 * Reduces an animation frame to the part that differs from the picture shown before it, and that
 * part to few palette entries. The rectangle frame_change finds is in the form crop_rgb cuts out,
 * and the cut part, with the same x and y, is what clear_unchanged compares with the shown
 * picture. Both comparisons read three bytes per pixel, so pages of another format go through
 * copy_as_rgb first. compact_palette works on a page already reduced to 8-bit palette form. No
 * state is kept between calls.
 */
#include "engine/formats/gif_frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace tv {

namespace {

bool looks_alike(const std::uint8_t* a, bool clear_a, const std::uint8_t* b, bool clear_b)
{
    return (clear_a && clear_b) || (clear_a == clear_b && std::memcmp(a, b, 3) == 0);
}

// Packs the three bytes into separate bit ranges, so different colours never share a key: bytes 1,
// 2, 3 give 0x030201.
std::uint32_t rgb_key(const std::uint8_t* p) { return std::uint32_t(p[0]) | p[1] << 8 | p[2] << 16; }

} // namespace

TFrameChange frame_change(TIXBitmap& shown, TIXBitmap& next)
{
    TFrameChange c;
    const int w = next.Width(), h = next.Height();
    TIXBitmap* shown_alpha = shown.HasAlphaChannel() ? shown.AlphaChannel() : nullptr;
    TIXBitmap* next_alpha = next.HasAlphaChannel() ? next.AlphaChannel() : nullptr;
    // Starts as an inside-out box, so the first changed pixel sets all four sides; x2 still at -1
    // afterwards means nothing changed.
    int x1 = w, y1 = h, x2 = -1, y2 = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* a = shown.GetScanLine(y);
        const std::uint8_t* b = next.GetScanLine(y);
        const std::uint8_t* aa = shown_alpha ? shown_alpha->GetScanLine(y) : nullptr;
        const std::uint8_t* ba = next_alpha ? next_alpha->GetScanLine(y) : nullptr;
        // The quick test for a whole row holds only without alpha, since equal colours may still
        // differ in transparency.
        if (!aa && !ba && std::memcmp(a, b, std::size_t(w) * 3) == 0)
            continue;
        for (int x = 0; x < w; ++x) {
            const bool clear_a = aa && aa[x] != 255, clear_b = ba && ba[x] != 255;
            if (looks_alike(a + 3 * x, clear_a, b + 3 * x, clear_b))
                continue;
            // The pixels do not look alike, so a clear one here covers an opaque one in the shown
            // picture.
            if (clear_b)
                c.clears = true;
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
    }
    if (x2 >= 0) {
        c.x = x1;
        c.y = y1;
        c.width = x2 - x1 + 1;
        c.height = y2 - y1 + 1;
    }
    return c;
}


// Works in two passes: the first only counts, so a false return leaves the part as it was; the
// second rewrites pixels. The part must lie wholly inside the shown picture at x, y, as the row
// pointers are not range-checked.
bool clear_unchanged(TIXBitmap& shown, TIXBitmap& part, int x, int y)
{
    const int w = part.Width(), h = part.Height();
    TIXBitmap* shown_alpha = shown.HasAlphaChannel() ? shown.AlphaChannel() : nullptr;
    TIXBitmap* part_alpha = part.HasAlphaChannel() ? part.AlphaChannel() : nullptr;
    // Row by row: what the screen shows under the part, and the part.
    struct Rows {
        const std::uint8_t *s, *sa, *pa;
        std::uint8_t* p;
    };
    const auto rows = [&](int row) {
        return Rows{shown.GetScanLine(y + row) + 3 * x, shown_alpha ? shown_alpha->GetScanLine(y + row) + x : nullptr,
                    part_alpha ? part_alpha->GetScanLine(row) : nullptr, part.GetScanLine(row)};
    };
    const auto unchanged = [](const Rows& r, int col) {
        return looks_alike(r.s + 3 * col, r.sa && r.sa[col] != 255, r.p + 3 * col, r.pa && r.pa[col] != 255);
    };
    std::unordered_set<std::uint32_t> colours;
    std::uint8_t filler[3] = {0, 0, 0};
    bool any = false, kept = false;
    for (int row = 0; row < h; ++row) {
        const Rows r = rows(row);
        for (int col = 0; col < w; ++col) {
            if (r.pa && r.pa[col] != 255)
                continue;
            if (unchanged(r, col)) {
                kept = true;
                continue;
            }
            const std::uint8_t* px = r.p + 3 * col;
            if (!any)
                std::memcpy(filler, px, 3);
            any = true;
            // The set may grow to 257, which tells exactly 256 colours from more. Only exactly 256
            // is refused below: one colour more would not fit a frame's palette in any case.
            if (colours.size() <= 256)
                colours.insert(rgb_key(px));
        }
    }
    if (colours.size() == 256 || !kept)
        return false;
    TIXBitmap* alpha = part.AlphaChannel();
    // The rows lambda holds part_alpha by reference, so the second pass sees this channel even if
    // the part had none before.
    part_alpha = alpha;
    for (int row = 0; row < h; ++row) {
        const Rows r = rows(row);
        std::uint8_t* a = alpha->GetScanLine(row);
        for (int col = 0; col < w; ++col) {
            if (a[col] == 255 && !unchanged(r, col))
                continue;
            a[col] = 0;
            std::memcpy(r.p + 3 * col, filler, 3);
        }
    }
    alpha->SetFull(false);
    return true;
}

int compact_palette(TIXBitmap& page)
{
    if (page.PixelFormat() != ix8p)
        return 8;
    TIXBitmap* alpha = page.HasAlphaChannel() ? page.AlphaChannel() : nullptr;
    std::array<bool, 256> used{};
    for (int y = 0; y < page.Height(); ++y) {
        const std::uint8_t* row = page.GetScanLine(y);
        const std::uint8_t* a = alpha ? alpha->GetScanLine(y) : nullptr;
        for (int x = 0; x < page.Width(); ++x)
            if (!a || a[x] == 255)
                used[row[x]] = true;
    }
    // Used entries 5, 9 and 200 become 0, 1 and 2. An index no opaque pixel uses stays mapped to
    // 0, which is harmless to the picture because only transparent pixels carry it.
    std::array<std::uint8_t, 256> to{};
    std::array<TRGB, 256> entries{};
    int n = 0;
    const int length = page.GetPaletteLength();
    for (int i = 0; i < 256 && i < length; ++i)
        if (used[std::size_t(i)]) {
            to[std::size_t(i)] = std::uint8_t(n);
            entries[std::size_t(n++)] = page.GetPalette(i);
        }
    for (int i = 0; i < n; ++i)
        page.SetPalette(i, entries[std::size_t(i)]);
    for (int y = 0; y < page.Height(); ++y) {
        std::uint8_t* row = page.GetScanLine(y);
        for (int x = 0; x < page.Width(); ++x)
            row[x] = to[row[x]];
    }
    // Three colours and alpha need 4 entries, so 2 bits; four and alpha need 5, so 3 bits. With
    // 256 and alpha the loop still stops at 8.
    const int needed = std::max(n, 1) + (alpha ? 1 : 0);
    int bits = 2;
    while (bits < 8 && (1 << bits) < needed)
        ++bits;
    return bits;
}

void copy_as_rgb(TIXBitmap& page, TIXBitmap& to)
{
    to.Assign(&page);
    if (to.PixelFormat() != ix24RGB)
        to.SetPixelFormat(ix24RGB);
    // Checked after the conversion, so an alpha channel that did not survive it is taken from the
    // page again.
    if (page.HasAlphaChannel() && !to.HasAlphaChannel())
        to.AlphaChannel()->Assign(page.AlphaChannel());
}

// The target is emptied before the source is read, so the two must be different bitmaps.
void crop_rgb(TIXBitmap& from, int x, int y, int width, int height, TIXBitmap& to)
{
    to.FreeImage(true);
    to.Allocate(width, height, ix24RGB);
    from.CopyRectTo(&to, x, y, 0, 0, width, height);
    if (from.HasAlphaChannel())
        from.AlphaChannel()->CopyRectTo(to.AlphaChannel(), x, y, 0, 0, width, height);
}

} // namespace tv
