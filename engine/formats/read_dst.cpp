/*
 * Turns the bytes of an embroidery design into a raster picture and saves it as the reader's
 * output. dst_read asks for a pass without a shift, dst_read_new loads the bytes and stores the
 * result or the reason for failure, and dst_draw does the drawing. The header's extents fix the
 * canvas size and the starting point, and must pass their checks before the canvas grows. After
 * that the three-byte records are walked in order, each moving a running position that later
 * records build on, so none can be skipped.
 */
#include "engine/formats/read_dst.h"

#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace tv {

namespace {

constexpr size_t kHeader = 512;
/// The farthest one record moves along an axis: 1 + 3 + 9 + 27 + 81.
constexpr std::int64_t kMaxStep = 121;

// One thread per row, in red, green, blue order. Row 0 is set before the first record, and each
// colour change takes the next row until all 16 are used.
constexpr unsigned char kThreads[16][3] = {
    {0, 0, 139},     {101, 67, 33},  {8, 69, 126},    {152, 105, 96}, {205, 91, 69},   {184, 134, 11},
    {47, 79, 79},    {49, 0, 98},    {189, 183, 107}, {85, 104, 50},  {3, 192, 60},    {231, 84, 128},
    {233, 150, 122}, {86, 3, 25},    {255, 168, 18},  {255, 20, 147},
};

// Red goes into the lowest byte: colour(1, 2, 3) is 0x030201.
TColor colour(unsigned r, unsigned g, unsigned b) { return r | g << 8 | b << 16; }

/// Nearest integer, a half to the even neighbour.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

/// The value of a header label: 5 characters from 3 after the label's start.
/// False when the label is there but its value is no number.
bool header_value(const std::string& header, const char* label, std::int64_t& value)
{
    // A missing label is no error: the value stays 0 and the result is true.
    value = 0;
    const size_t at = header.find(label);
    if (at == std::string::npos)
        return true;
    const std::string field = at + 3 < header.size() ? header.substr(at + 3, 5) : std::string();
    size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    const size_t digits = i;
    std::int64_t v = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9')
        v = v * 10 + (field[i++] - '0');
    // The digits must reach the end of the field: "  123" gives 123, while "123  " or a blank
    // field is refused.
    if (i == digits || i != field.size())
        return false;
    value = negative ? -v : v;
    return true;
}

// Each axis is a sum of the steps 1, 3, 9, 27 and 81, with one bit to add and one to subtract each
// step. The bytes 05 00 03 set the +9 and +1 bits of x, so the move is 10 across and 0 up. The
// third byte's bits outside the 81 steps are not used here; dst_draw takes the record type from
// them.
void decode(const unsigned char* r, int& sx, int& sy)
{
    const unsigned b0 = r[0], b1 = r[1], b2 = r[2];
    sx = sy = 0;
    auto bit = [](unsigned b, int n) { return (b >> n) & 1; };
    sy += bit(b0, 7) - bit(b0, 6) + 9 * (bit(b0, 5) - bit(b0, 4));
    sx += 9 * (bit(b0, 2) - bit(b0, 3)) + bit(b0, 0) - bit(b0, 1);
    sy += 3 * (bit(b1, 7) - bit(b1, 6)) + 27 * (bit(b1, 5) - bit(b1, 4));
    sx += 27 * (bit(b1, 2) - bit(b1, 3)) + 3 * (bit(b1, 0) - bit(b1, 1));
    sy += 81 * (bit(b2, 5) - bit(b2, 4));
    sx += 81 * (bit(b2, 2) - bit(b2, 3));
}

bool fail(std::string* why, const char* text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

bool dst_draw(const std::string& data, int zoom, int dx, int dy, DstExtents& e, TBitmap& out, std::string* why)
{
    e = DstExtents{};
    const double z = zoom;
    out.SetPixelFormat(pf24bit);
    // One white pixel is made first, so an early return still leaves a valid picture.
    out.SetSize(1, 1);
    TCanvas* canvas = out.Canvas();
    canvas->Brush()->SetColor(clWhite);
    canvas->FillRect(Rect(0, 0, 1, 1));
    // The thread is 2 percent of the zoom wide, but at least one pixel: zoom 100 gives 2, zoom 250
    // gives 5, zoom 25 gives 1.
    canvas->Pen()->SetWidth(std::max(1, round_even(z * 2 / 100)));
    canvas->Pen()->SetColor(colour(kThreads[0][0], kThreads[0][1], kThreads[0][2]));
    int used = 1;

    if (data.size() < kHeader)
        return fail(why, "the design has no whole header");
    const std::string header = data.substr(0, kHeader);
    std::int64_t px_, mx, py_, my;
    if (!header_value(header, "+X", px_) || !header_value(header, "-X", mx) || !header_value(header, "+Y", py_) ||
        !header_value(header, "-Y", my))
        return fail(why, "a header extent is no number");
    // Signs are dropped and both sides added: +X 100 and -X 50 make a width of 150, which at zoom
    // 100 gives an image 153 pixels wide.
    const std::int64_t X = std::llabs(px_) + std::llabs(mx), Y = std::llabs(py_) + std::llabs(my);
    if (X <= 0 || Y <= 0)
        return true;  // nothing to draw: the white pixel stands

    const std::int64_t records = static_cast<std::int64_t>((data.size() - kHeader) / 3);
    const std::int64_t w = round_even((X + 2) * z / 100) + 1, h = round_even((Y + 2) * z / 100) + 1;
    // The header must not claim more than the stitches can reach.
    if (X > kMaxStep * records + 2 || Y > kMaxStep * records + 2 || !IXWithinPixelBudget(w, h))
        return fail(why, "the header's extents do not fit the design");
    out.SetSize(static_cast<int>(w), static_cast<int>(h));
    canvas->FillRect(Rect(0, 0, static_cast<int>(w), static_cast<int>(h)));

    // Sewing starts at the middle of the extents, 75 for a width of 150.
    std::int64_t x = X / 2, y = Y / 2;
    // Scaling the running sum, not each step, keeps rounding errors from adding up.
    auto pix = [&](std::int64_t v) { return round_even(static_cast<double>(v) * z / 100); };
    canvas->MoveTo(pix(x) + dx, pix(y) + dy);
    // The fixed seed gives a design the same extra colours on every run.
    std::mt19937 random(20240501u);
    std::uniform_int_distribution<unsigned> channel(0, 254);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    // A single byte left after the last whole record ends the loop quietly; two left-over bytes
    // enter it and are reported as a cut record.
    for (size_t at = kHeader; at + 1 < data.size(); at += 3) {
        if (at + 3 > data.size())
            return fail(why, "the last stitch record is cut short");
        int sx = 0, sy = 0;
        decode(bytes + at, sx, sy);
        x += sx;
        // Image rows count downwards, so a move up lowers y.
        y -= sy;
        const int px = pix(x), py = pix(y);
        // These four bits select the action: 03 sews a line, 83 moves the pen, C3 changes the
        // colour. Other values, and C3 too, update the position and extents but leave the canvas
        // pen where it was.
        const unsigned type = bytes[at + 2] & 0xC3;
        if (type == 0xC3) {
            if (used >= 16) {
                // Separate variables fix the order of the three draws; as call arguments their
                // order would be open.
                const unsigned r = channel(random), g = channel(random), b = channel(random);
                canvas->Pen()->SetColor(colour(r, g, b));
            } else {
                canvas->Pen()->SetColor(colour(kThreads[used][0], kThreads[used][1], kThreads[used][2]));
                ++used;
            }
        }
        // Extents leave out the shift (dx, dy). They start at 0, so 0 is part of the range even
        // when all points lie to one side of it.
        e.x_min = std::min(e.x_min, px);
        e.x_max = std::max(e.x_max, px);
        e.y_min = std::min(e.y_min, py);
        e.y_max = std::max(e.y_max, py);
        if (type == 0x03)
            canvas->LineTo(px + dx, py + dy);
        else if (type == 0x83)
            canvas->MoveTo(px + dx, py + dy);
    }
    return true;
}

int TQelRead::dst_read_new(int& _x_min, int& _x_max, int& _y_min, int& _y_max, int _dx, int _dy)
{
    _x_min = _x_max = _y_min = _y_max = 0;
    try {
        const auto data = plat::read_file_bytes(s_file);
        if (!data)
            return plat::file_exists(o_file) ? kOk : kFailed;
        DstExtents e;
        std::string why;
        TBitmap design;
        const int zoom = pSettings ? pSettings->vector_zoom : 100;
        const bool drawn = dst_draw(*data, zoom, _dx, _dy, e, design, &why);
        // Handed out before the result is checked, so after a cut record the caller still gets the
        // extents reached so far.
        _x_min = e.x_min;
        _x_max = e.x_max;
        _y_min = e.y_min;
        _y_max = e.y_max;
        if (!drawn) {
            error_text = why;
            return plat::file_exists(o_file) ? kOk : kFailed;
        }
        TIXBitmap image;
        image.Assign(&design);
        auto io = TImageIO::CreateFromBitmap(&image);
        io->SaveToFile(o_file);
    } catch (const std::exception&) {
    }
    return plat::file_exists(o_file) ? kOk : kFailed;
}

int TQelRead::dst_read()
{
    int x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    return dst_read_new(x_min, x_max, y_min, y_max, 0, 0);
}

} // namespace tv
