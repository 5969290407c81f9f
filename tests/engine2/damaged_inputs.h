#pragma once
// Files damaged as a user meets them, each with the line its failed step
// writes into the run log, reason included.
#include "run_util.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tvtest {

struct DamagedInput {
    std::string name;  ///< the file name it is listed under
    std::string bytes;
    std::string line;  ///< the failed step's line in the file's report, "#" ended
};

/// Made from an intact PNG and TIFF that ImageMagick writes into `scratch`.
inline std::vector<DamagedInput> damaged_inputs(const std::string& scratch)
{
    EXPECT_TRUE(plat::force_directories(scratch));
    const std::string png_file = scratch + "/intact.png", tif_file = scratch + "/intact.tif";
    EXPECT_TRUE(sh("/usr/bin/convert -size 40x30 gradient:red-blue " + plat::shell_quote(png_file) +
                   " && /usr/bin/convert -size 20x20 xc:green -compress none " + plat::shell_quote(tif_file)));
    const std::string png = plat::read_file_bytes(png_file).value_or("");
    const std::string tif = plat::read_file_bytes(tif_file).value_or("");
    std::string bad_crc = png;
    const size_t idat = bad_crc.find("IDAT");
    EXPECT_TRUE(idat != std::string::npos && idat >= 4);
    if (idat != std::string::npos && idat >= 4) {
        const auto length = static_cast<size_t>(static_cast<unsigned char>(bad_crc[idat - 2]) << 8 |
                                                static_cast<unsigned char>(bad_crc[idat - 1]));
        if (idat + 4 + length < bad_crc.size())
            bad_crc[idat + 4 + length] ^= 0x5A; // the chunk's stored check
    }
    std::string bad_offset = tif; // its first directory past the end
    const auto past = static_cast<std::uint32_t>(tif.size() + 5000);
    const bool intel = tif.substr(0, 2) == "II";
    for (int i = 0; i < 4 && bad_offset.size() >= 8; ++i)
        bad_offset[static_cast<size_t>(4 + (intel ? i : 3 - i))] = static_cast<char>(past >> (8 * i));
    return {
        {"cut.png", png.substr(0, png.size() / 2), "   Reading file...Fail (the file is cut short)#"},
        {"crc.png", bad_crc, "   Reading file...Fail (the IDAT chunk fails its CRC check)#"},
        {"empty.png", "", "   Reading file...Fail (the file is empty)#"},
        {"text.jpg", "just some words\n", "   Converting to PNG... Error: Could not convert file (not a JPG file)#"},
        {"offset.tif", bad_offset, "   Reading file...Fail (its image directory lies outside the file)#"},
    };
}

} // namespace tvtest
