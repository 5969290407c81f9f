#pragma once
/// The engine's whole-file conversion step (`TQelDirect`): the shared result
/// records and as much of the class as the reading and writing steps use so
/// far. The routes join this class as they are built.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class CriticalSection;
}

namespace tv {

class TMainSettings;

/// One file written by a writing or whole-file step.
struct TTempFile {
    std::string name;       ///< path of the result file
    std::int32_t page = 0;  ///< page (or layer index) that the file holds
    std::string dxf_layer;  ///< CAD layer name; empty for pages
};
/// The files one step wrote, in page order.
using TTempFiles = std::vector<TTempFile>;

/// One plotter line segment.
struct Txy {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// Whole-file conversions between non-raster formats through outside programs.
class TQelDirect {
public:
    plat::CriticalSection* CS_pstoedit = nullptr;  ///< engine-wide lock, set by the caller
    int ii = 0;                   ///< the calling worker's number modulo 17
    std::string s_file;           ///< source; pre-steps may replace it by a substitute
    std::string o_file;           ///< destination chosen by the caller
    TMainSettings* pSettings = nullptr;
    std::string apppath;          ///< program folder with a trailing separator
    TTempFiles TempFiles;         ///< empty: the single result is o_file
    bool adobe2plt = false;
    std::string adobe2plt_pdf_file;
    int width_for_plt = -1, height_for_plt = -1;
    bool from_cdr = false, from_vsd = false;
    std::string g_ext1, g_ext2;
    std::string path_source;
    bool compress_pdf = false;
    bool sc_plt_mono = false;
    int sc_paper_size = -1;
    bool rtf2tif = false;
    int param2 = 0;
    bool from_raster = false;
    bool svg_without_wh = false;
    bool simple_conversion = false;

    /// Result codes of the conversions.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kNoRoute = 98;  ///< no route for the pair of extension families

    /// Converts s_file into o_file by the extension families of the two.
    int Direct();
    /// PDF to PostScript, EPS or EPI (and the other Ghostscript outputs).
    int adobe(const std::string& _source, const std::string& _output);
    /// Vector to vector through the converter chain.
    int vec2vec(const std::string& _source, const std::string& _output);
};

} // namespace tv
