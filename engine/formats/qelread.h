#pragma once
/// The engine's reading step (`TQelRead`): turns one source file into a
/// temporary raster TIFF with one page per page, layer or frame, through the
/// reader its extension names, or else through the image library.
#include <string>

namespace plat {
class CriticalSection;
}

namespace tv {

class TMainSettings;
struct AdobeSettings;

class TQelRead {
public:
    /// Result codes of Read and of every reader.
    static constexpr int kOk = 0;           ///< o_file exists
    static constexpr int kFailed = 1;       ///< the reader or the step failed
    static constexpr int kNoToolFolder = 3; ///< the program folder has no utl folder
    static constexpr int kNothingRead = 99; ///< no reader applied, the library read nothing either

    TQelRead();

    plat::CriticalSection* CS_pstoedit = nullptr;  ///< engine-wide lock around the named tool runs
    std::string s_file;        ///< source; may be left pointing at a temporary copy
    std::string o_file;        ///< the TIFF to write, a temporary name chosen by the caller
    TMainSettings* pSettings = nullptr;  ///< the run's settings, shared by all workers
    bool only_first_page = false;  ///< Ghostscript readers render page 1 only
    std::string apppath;       ///< program folder with a trailing separator; set by Read
    bool exr_hdr_96bit = false;
    std::string path_source;   ///< folder of the source with a trailing separator; set by Read
    std::string cfg_path;
    bool simple_tif = true;    ///< cleared by a successful camera-RAW read
    bool read_temp = true;     ///< cleared just before the PDF family is read
    std::string improve_temp_pdf;  ///< improved PDF made by the PDF reader; deleted by Read
    bool vector2vector = false;
    /// Why the last Read failed when the failure has a reason of its own to
    /// report (the worker adds it to the file's failure line); else empty.
    std::string error_text;

    /// Reads s_file into o_file. 0 exactly when o_file exists afterwards.
    int Read();

    // Readers: each writes o_file from s_file and returns 0 exactly when
    // o_file exists afterwards.

    /// PDF, PostScript, EPS and Illustrator pages at the zoom (percent) of the
    /// resolution; the second form with the caller's own copy of the settings.
    int adobe_read(int vector_zoom);
    int adobe_read(int vector_zoom, const AdobeSettings& settings);

    /// Drawings, CAD, GIS, metafiles and documents through a temporary PDF.
    int vec_read();
    /// An office document through Office's PDF export.
    int ms_read();
    /// A DXF or DWG through an older DXF version and the vector rasteriser.
    int dxf_read();

    // Single-tool raster readers.
    int avif_read();
    int bpg_read();
    int webp_read();
    int dat_mpeg_read();
    int pcd_read();
    int svg_read();
    int jp2000_read();
    int djvu_read();
    int heic_read();
    int dcm_read();
    int tif_read();
    int cmp_read();
    int cmp_read_1b();
    int uniconvertor_read();
    int mix_fpx();

    // Slide pyramids (one level at a time, -1 for the tool's default level)
    // and FITS astronomy images.
    int scn_read(int level);
    int svs_read(int level);
    int fits_read();
    int new_fits_read();

    // Photoshop layers and animation frames as pages.
    int psd_read();
    int apng_read();

    // Flash movies: embedded bitmaps (extract) or rendered frames; the plain
    // extractor, also for a movie packed in an archive.
    int swf_read(bool extract);
    int png_swf_extract_from_zip();

    // Readers other readers call; until each joins, its placeholder reports a
    // failure so the caller goes on to its next step.
    int f300_plus();
    int webshots();
    int new_pat_read();
    int new_ppp_read();
    int new_new_ppp_read();
    int winfax2tif(int pages);

private:
    int read_steps(const std::string& key);
    int library_read();
    int decode_rle_dcm(const std::string& output);
    int extract_pdf_images();
    /// Runs the tool; the PNG it writes to `png` becomes o_file.
    int png_tool_read(const std::string& command, const std::string& png, bool wait);
    /// vips writes one pyramid level (or its default for a level below 0).
    int pyramid_level_read(int level);
    /// The FITS file to read: s_file, or a CPA converted to a temporary FITS
    /// (`made`, which the caller deletes). False when the conversion failed.
    bool fits_source(std::string& source, std::string& made);
};

} // namespace tv
