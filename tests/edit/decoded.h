#pragma once
// Pages as ImageMagick decodes them, and how far two decodings differ.
#include "../engine2/run_util.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace tvtest {

struct Pixels {
    int width = 0, height = 0;
    std::string rgb;
};

/// Page `page` of an image as ImageMagick decodes it, alpha dropped.
inline Pixels decode(const std::string& path, int page, const std::string& scratch, const std::string& ops = "")
{
    Pixels p;
    const std::string raw = scratch + "/decoded.rgb", dims = scratch + "/dims.txt";
    const std::string in = plat::shell_quote(path + "[" + std::to_string(page) + "]");
    if (!sh("/usr/bin/convert " + in + " " + ops + " -alpha off -depth 8 -format '%w %h' -write info:" +
            plat::shell_quote(dims) + " " + plat::shell_quote("rgb:" + raw)))
        return p;
    std::sscanf(plat::read_file_bytes(dims).value_or("").c_str(), "%d %d", &p.width, &p.height);
    p.rgb = plat::read_file_bytes(raw).value_or("");
    return p;
}

/// Largest difference of one sample and the PSNR in dB (99 when equal).
inline std::pair<int, double> compare(const Pixels& a, const Pixels& b)
{
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return {256, 0};
    int max = 0;
    double sq = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const int d = std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i]));
        max = std::max(max, d);
        sq += d * d;
    }
    const double mse = sq / static_cast<double>(a.rgb.size());
    return {max, mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse)};
}

} // namespace tvtest
