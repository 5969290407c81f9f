#pragma once
/// The engine's writing step (`TQelConvert`): writes the page images that the
/// reading and editing steps left in a temporary file in the job's destination
/// format, and lists every file it wrote in TempFiles.
#include "engine/tools/qeldirect.h"

#include <string>
#include <vector>

namespace plat {
class CriticalSection;
}

namespace tv {

class TMainSettings;

class TQelConvert {
public:
    /// Result codes of Convert and the writers.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kNoWriter = 98;      ///< nothing writes the destination format
    static constexpr int kNoIntermediate = 99;  ///< a two-step output's intermediate is missing

    std::string file_name;          ///< the source as listed (its extension, its JPEG header)
    plat::CriticalSection* CS_pstoedit = nullptr;  ///< engine-wide lock, handed on to direct1
    std::string s_file;             ///< the edited intermediate image
    std::string o_file;             ///< output: temporary name with the destination extension
    TMainSettings* pSettings = nullptr;  ///< the run's settings, read on every use
    std::string apppath;            ///< program folder with a trailing separator
    TTempFiles TempFiles;           ///< files written for this source, in page order
    int original_bs = 0;            ///< bits per sample of the source as read
    int original_sp = 0;            ///< samples per pixel of the source as read
    std::string original_filename;  ///< the source's path before any unpacking
    TQelDirect direct1;             ///< this worker's whole-file converter
    bool read_16_bit = false;       ///< the reader left a 16-bit TIFF
    std::vector<int> page_delays;   ///< GIF delays of s_file's pages when it lost them (an edited TIFF)
    bool was_rotate_exif = false;   ///< writers then write orientation 1
    int swf_zoom = 0;               ///< resolution the image-to-PDF builder used
    int result_pages = -1;          ///< pages written when a writer knows; -1 otherwise
    bool to_eps = false;            ///< adobe_write is making an EPS/PS/EPI intermediate
    /// Why the last Convert failed when its writer could tell (the page it
    /// could not read, say); else empty.
    std::string error_text;

    /// Writes s_file in the destination format: 0, 98 (no writer), 99 (an
    /// intermediate is missing) or the writer's own code.
    int Convert();

    // Writers: 0 when their output exists, else non-zero.
    /// The image library's writers with the job's format parameters.
    int simple_write();
    int adobe_write();
    int pdf_page(const std::string& _source, const std::string& _output, int _page_number);
    int webp_write();
    int avif_write();
    int bpg_write();
    int flif_write();
    int jxl_write();
    int jxr_write();
    int vec_write_new();
    int vec_write();
    int vec_write_old();
    int ico_write();
    int save_more();
    int i_magick();
    int gimp_gbr_write();
    int wpg_write();
    int cal_write();
    /// Writes s_file (a TIFF) to o_file as PCL.
    int pcl_write();
    int svg_raster_write();
    int to_pdf_with_ocr(const std::string& _source_file, const std::string& _pdf_file);

private:
    int dispatch(const std::string& key);
    int library_list_write(const std::string& key);
    /// JPEG 2000 through libvips, with the colour profile the job's option
    /// asks for; the image library writes it when libvips cannot.
    int jp2_write();
    int through_pdf();
    int through_svg();
};

} // namespace tv
