#pragma once
/// The engine's reading step (`TQelRead`): turns one source file into a
/// temporary raster TIFF with one page per page, layer or frame, through the
/// reader its extension names, or else through the image library.
#include <string>

class TIXBitmap;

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
    /// Set by a reader that found the file damaged (cut short, inconsistent in
    /// itself): no later reader is asked, and error_text says why.
    bool give_up = false;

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

    // Readers through one outside program each, with the undispatched text,
    // Word and metafile readers.
    int cpc_read();
    int flif_read();
    int kap_read();
    int pdn_read();
    int ntf_read();
    int exr_read();
    int jxl_read();
    int im_read();
    int dds_read();
    /// JPEG XR: the multi-format converter's transparency, the decoder's colours.
    int hdr_read();
    /// The most detailed page of a multi-resolution slide TIFF.
    int vsi_read();
    int txt_read();
    int doc_read();
    int emf_wmf();

    // Embroidery designs: one pass measures (the extents, in pixels, of the
    // points drawn), the next draws shifted by the offsets.
    int dst_read_new(int& _x_min, int& _x_max, int& _y_min, int& _y_max, int _dx, int _dy);
    int dst_read();

    // 3D models rendered through POV-Ray, hatch patterns and QOI images.
    int stl_read();
    int pat_read();
    int qoi_read();

    // Readers other readers call.
    int f300_plus();
    int webshots();
    int new_pat_read();
    int new_ppp_read();
    int new_new_ppp_read();
    int winfax2tif(int pages);

    // Raw pixel decoders.
    int bmp_raw_with_header_read();
    int bmp_raw_without_header_read();
    int rgb_read();
    int car_read();
    int scn_bio_read();

    // Embedded-image extractors.
    int cr3_read();
    int pentax_read();
    int new_dat_read();
    int new_upi_read();
    int cbm_read();
    int new_php_read();
    int xif_read();

    // Archive and container readers.
    int zip_read();
    int orb_read();
    int ora_read();
    int new_eip_read();
    int ifczip_read();
    int new_prj_read();
    int imi_read();
    int imd_read();
    int new_mic_read();
    /// How deep this reader sits in archives read from archives; the archive
    /// readers hand it on, one more, to the reader they nest.
    int archive_depth = 0;

    // Camera RAW and cine.
    int raw_read();
    int cine_read();
    /// Stretches the levels of the image in place.
    void auto_levels(TIXBitmap& _pp);

    // Readers through the multi-format converter of the tool folder.
    int hpi_read();
    /// The MrSID decoder at the level, then the converter.
    int sid_read(int level);
    int new_cal_read();
    int mag_read();
    /// Appends the LEAD images found in file1 to the TIFF file2, the first at
    /// page index `pages`.
    int mag_lead_read(const std::string& file1, const std::string& file2, int pages);
    /// Replaces the converter's TIFF of a tiled pyramid by its largest
    /// complete level.
    void tjp_tif2tif(const std::string& tif_file);

    // Readers of containers around ordinary images, found by their signatures.
    int bif_read();
    int psp_read();
    int mix_read();
    int psf_read();
    int new_001_read();

private:
    int read_steps(const std::string& key);
    int library_read();
    int decode_rle_dcm(const std::string& output);
    int extract_pdf_images();
    /// The PDF embedded in s_file, rendered at 200 dpi.
    int pdf_part_read();
    /// Runs the tool; the PNG it writes to `png` becomes o_file.
    int png_tool_read(const std::string& command, const std::string& png, bool wait, const std::string& profile = {});
    /// vips writes one pyramid level (or its default for a level below 0).
    int pyramid_level_read(int level);
    /// The FITS file to read: s_file, or a CPA converted to a temporary FITS
    /// (`made`, which the caller deletes). False when the conversion failed.
    bool fits_source(std::string& source, std::string& made);
};

} // namespace tv
