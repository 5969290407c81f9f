#include "engine/formats/cad_pat_read.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixdraw.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tv {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRepeats = 200;
/// Lines closer than this (pixels) never leave the first one.
constexpr double kLeastAdvance = 1e-3;
/// A sweep never draws more lines than this, whatever the numbers say.
constexpr int kMostLines = 100000;
/// Nor does a pattern take more steps (lines and dashes) than this: one of
/// thousands of dashes on lines a thousandth of a pixel apart ends too.
constexpr long long kMostSteps = 20000000;
/// What a drawn segment costs of those steps besides one per pixel of its
/// length: drawing is the slow part.
constexpr long long kStrokeSteps = 20;
/// How far around the image a stroke is kept (pixels): the pen's reach.
constexpr double kMargin = 4;

float number(const std::string& field)
{
    const float v = parse_float_any_separator(plat::trim(field));
    return std::isfinite(v) ? v : 0.0f;
}

int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

/// Cuts the segment to the box; false when nothing of it lies inside.
bool clip(double& x1, double& y1, double& x2, double& y2, double lo_x, double lo_y, double hi_x, double hi_y)
{
    double t0 = 0, t1 = 1;
    const double ddx = x2 - x1, ddy = y2 - y1;
    const double p[4] = {-ddx, ddx, -ddy, ddy};
    const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double ax = x1 + t0 * ddx, ay = y1 + t0 * ddy;
    x2 = x1 + t1 * ddx;
    y2 = y1 + t1 * ddy;
    x1 = ax;
    y1 = ay;
    return true;
}

class Drawer {
public:
    Drawer(TIXCanvas* canvas, int w, int h, long long& left) : canvas_(canvas), w_(w), h_(h), left_(left) {}

    /// The segment between its rounded ends, cut first to the image (and the
    /// pen's reach around it): what lies beyond is never seen, and ends far
    /// beyond any line's reach (huge dashes) come back into integer range.
    /// What is drawn is charged by its length.
    void segment(double x1, double y1, double x2, double y2)
    {
        if (!clip(x1, y1, x2, y2, -kMargin, -kMargin, w_ + kMargin, h_ + kMargin))
            return;
        const int ax = round_even(x1), ay = h_ - round_even(y1), bx = round_even(x2), by = h_ - round_even(y2);
        left_ -= kStrokeSteps + static_cast<long long>(std::hypot(x2 - x1, y2 - y1));
        if (!canvas_->UseGDIPlus() && canvas_->GDICanvas()) {
            // The plain canvas takes a family's strokes together.
            pending_.emplace_back(TPoint{ax, ay}, TPoint{bx, by});
            if (pending_.size() >= kBatch)
                flush();
            return;
        }
        canvas_->DrawLinesPath({TIXDPoint{double(ax), double(ay)}, TIXDPoint{double(bx), double(by)}});
    }

    /// Draws the strokes held back.
    void flush()
    {
        if (!pending_.empty())
            IXStrokeSegments(*canvas_->GDICanvas(), pending_);
        pending_.clear();
    }

private:
    static constexpr size_t kBatch = 4096;
    TIXCanvas* canvas_;
    int w_, h_;
    long long& left_;
    std::vector<std::pair<TPoint, TPoint>> pending_;
};

int sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

} // namespace

bool pat_line_misses(double px, double py, double vx, double vy, int w, int h)
{
    const double corners[4][2] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    int sum = 0;
    bool zero = false;
    for (const auto& c : corners) {
        const int s = sign(vx * (c[1] - py) - vy * (c[0] - px));
        sum += s;
        zero = zero || s == 0;
    }
    const int S = std::abs(sum);
    return S == 4 || (S == 2 && zero);
}

bool ReadHatchPatternText(const std::string& text, TPat_lines& lines, int zoom)
{
    lines.clear();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line))
        return true;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty() || line[0] != '*')
        return true;
    double base = 24.5;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> fields;
        std::string field;
        std::istringstream f(line);
        while (std::getline(f, field, ','))
            fields.push_back(field);
        TPat_line family;
        float* slots[5] = {&family.angle, &family.x, &family.y, &family.dx, &family.dy};
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < 5)
                *slots[i] = number(fields[i]);
            else
                family.ds.push_back(number(fields[i]));
        }
        if ((family.x > 0 && family.x < 1) || (family.y > 0 && family.y < 1))
            base = 1;
        lines.push_back(std::move(family));
    }
    if (!lines.empty())
        lines.front().kk = static_cast<float>(base * 100 / (zoom > 0 ? zoom : 100));
    return false;
}

bool ReadHatchPattern(const std::string& file_name, TPat_lines& lines, int zoom)
{
    const auto text = plat::read_file_bytes(file_name);
    if (!text) {
        lines.clear();
        return true;
    }
    return ReadHatchPatternText(*text, lines, zoom);
}

void DrawHatchPattern(const TPat_lines& lines, int index, TIXBitmap* bitmap, long long* budget)
{
    long long own = kMostSteps;
    long long& left = budget ? *budget : own;
    if (!bitmap || index < 0 || index >= static_cast<int>(lines.size()) || lines.front().kk <= 0)
        return;
    const TPat_line& p = lines[static_cast<size_t>(index)];
    const int W = bitmap->Width(), H = bitmap->Height();
    TIXCanvas* canvas = bitmap->IXCanvas();
    Drawer draw(canvas, W, H, left);
    const double s = lines.front().kk;
    const double a = p.angle * kPi / 180;
    const double ux = std::cos(a), uy = std::sin(a);
    const double nx = std::cos(a + kPi / 2), ny = std::sin(a + kPi / 2);
    const double scale = 72 / s;
    const double x0 = p.x * scale, y0 = p.y * scale, g = p.dx * scale, f = p.dy * scale;
    std::vector<double> dash;
    for (float d : p.ds)
        dash.push_back(d * scale);
    const double R = 10.0 * (W + H);
    // Where along a line (from its base point) it can touch the image: dashes
    // beyond that are never seen, so the walk stops there.
    auto reach = [&](double bx, double by, double& lo, double& hi) {
        lo = 1e300;
        hi = -1e300;
        for (double cx : {-4.0, W + 4.0})
            for (double cy : {-4.0, H + 4.0}) {
                const double t = (cx - bx) * ux + (cy - by) * uy;
                lo = std::min(lo, t);
                hi = std::max(hi, t);
            }
    };

    auto line_at = [&](double bx, double by) {
        --left;
        if (dash.size() < 2) {
            draw.segment(bx, by, bx + R * ux, by + R * uy);
            draw.segment(bx, by, bx - R * ux, by - R * uy);
            return;
        }
        double lo = 0, hi = 0;
        reach(bx, by, lo, hi);
        double t = 0;
        for (int r = 0; r < kRepeats && t < hi && left > 0; ++r)
            for (double d : dash) {
                --left;
                if (d > 0)
                    draw.segment(bx + t * ux, by + t * uy, bx + (t + d) * ux, by + (t + d) * uy);
                t += std::abs(d);
            }
        t = 0;
        bool first = true;
        for (int r = 0; r < kRepeats && t > lo && left > 0; ++r)
            for (double d : dash) {
                --left;
                if (first) {
                    first = false;
                    continue;
                }
                if (d > 0)
                    draw.segment(bx + t * ux, by + t * uy, bx + (t - d) * ux, by + (t - d) * uy);
                t -= std::abs(d);
            }
    };

    // Lines that do not advance across themselves would repeat the first one
    // for ever: it is drawn once.
    if (std::abs(f) < kLeastAdvance) {
        if (!pat_line_misses(x0, y0, ux, uy, W, H))
            line_at(x0, y0);
        draw.flush();
        return;
    }
    const double sx = g * ux + f * nx, sy = g * uy + f * ny;
    double bx = x0, by = y0;
    for (int n = 0; n < kMostLines && left > 0; ++n) {
        if (pat_line_misses(bx, by, ux, uy, W, H))
            break;
        line_at(bx, by);
        bx += sx;
        by += sy;
    }
    for (int n = 0; n < 2 * kMostLines && left > 0; ++n) {
        bx -= sx;
        by -= sy;
        if (pat_line_misses(bx, by, ux, uy, W, H))
            break;
        line_at(bx, by);
    }
    draw.flush();
}

int TQelRead::pat_read()
{
    try {
        TIXBitmap image;
        if (!image.Allocate(256, 256, ix24RGB))
            return kFailed;
        image.Fill(0xFFFFFF);
        auto io = TImageIO::CreateFromBitmap(&image);
        TPat_lines lines;
        if (ReadHatchPattern(s_file, lines, pSettings ? pSettings->vector_zoom : 100))
            return plat::file_exists(o_file) ? kOk : kFailed;
        long long budget = kMostSteps;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            DrawHatchPattern(lines, i, &image, &budget);
        io->SaveToFile(o_file);
    } catch (const std::exception&) {
    }
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
