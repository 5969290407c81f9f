#pragma once
/// The engine's whole-file conversion step (`TQelDirect`): one source file is
/// turned into one destination file (or a list of page and layer files)
/// through outside programs and the step's own text rewriting, without
/// loading it as an image. `Direct` classifies the pair by extension, prepares
/// the source and runs exactly one route; every route is a method below.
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
    std::int32_t page = 0;  ///< 1-based page of a PDF page, 0-based index of a CAD layer
    std::string dxf_layer;  ///< CAD layer name; empty for pages
};
/// The files one step wrote, in page order.
using TTempFiles = std::vector<TTempFile>;

/// One plotter line segment.
struct Txy {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

/// Whole-file conversions between non-raster formats through outside programs.
/// Routes take the source and the output path and return 0 when the output
/// exists afterwards, a non-zero code otherwise; they never throw to `Direct`.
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
    int width_for_plt = 0, height_for_plt = 0;  ///< measured drawing size in mm; -1 not measured
    bool from_cdr = false, from_vsd = false;
    std::string g_ext1, g_ext2;
    std::string path_source;
    bool compress_pdf = false;
    bool sc_plt_mono = false;
    int sc_paper_size = 0;        ///< plotter converter paper code; -1 none
    bool rtf2tif = false;
    int param2 = 0;
    bool from_raster = false;
    bool svg_without_wh = false;
    bool simple_conversion = false;

    /// Result codes of the conversions.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kNoRoute = 98;    ///< no route for the pair of extension families
    static constexpr int kNothing = 99;    ///< the chosen route reported nothing

    /// Every field empty, zero or false.
    TQelDirect() = default;

    /// Converts s_file into o_file (or TempFiles) by the extension families of
    /// the two: 0 made, 98 no route, anything else failed.
    int Direct();

    /// The family text of a path: its lower-cased extension without the dot,
    /// between ";" (";dwg;"); "" for a path without an extension.
    static std::string family_of(const std::string& path);
    /// The row of the route table that takes this pair of families (from
    /// family_of), or 0 when none does.
    static int route_row(const std::string& src_family, const std::string& dst_family);

    /// What the pre-steps of Direct put in place of the caller's source.
    struct TPrepared {
        bool substitute = false;          ///< s_file is a temporary stand-in
        std::string src_family;           ///< the source family after the pre-steps
        std::vector<std::string> companions;  ///< copies made beside the substitute
        std::string copy_folder;          ///< folder made for a glTF copy
        std::string unpack_folder;        ///< folder a WMZ or EMZ was unpacked into
    };
    /// Runs the pre-steps on s_file (fields already reset by Direct).
    TPrepared prepare_source();
    /// Removes what prepare_source made; the caller's source stays.
    void release_source(const TPrepared& prepared);

    // --- Vector-to-vector dispatch and converter chain
    int vec2vec(const std::string& _source, const std::string& _output);
    int convert_vec2vec(const std::string& _source, const std::string& _output);

    // --- CAD drawings to PDF
    int convert_dwg2pdf(const std::string& _source, const std::string& _output, bool _temp, bool _pages);
    int convert_one_layer_dwg2pdf(const std::string& _source, const std::string& _output, bool _temp, bool _pages,
                                  int _dxf_dwg_layout, int _line_width);
    int convert_dwf2pdf(const std::string& _source, const std::string& _output);
    int convert_dxf2svg(const std::string& _source, const std::string& _output);

    // --- CAD interconversion and DXF units
    /// Version codes 1-8 (ACAD12 ... ACAD2013); any other writes ACAD2010.
    int convert_dwg_dxf(const std::string& _source, const std::string& _output, int _version);
    int convert_dwg2dwf(const std::string& _source, const std::string& _output);
    int convert_dgn2dwgdxf(const std::string& _source, const std::string& _output);
    /// Scales the drawing of a DXF to `_width` units and declares millimetres.
    /// Throws EInOutError when the file cannot be read.
    int scale_dxf(const std::string& _file, double _width);
    /// Declares millimetres in an R12 DXF. Throws EInOutError when the file
    /// cannot be read.
    int set_dxf_mm(const std::string& _file);
    /// The version text of a version code, as the CAD converter takes it.
    static std::string dxf_version_text(int _version);

    // --- Plotter output and plotter text changes
    void change_plt(const std::string& _file, const std::string& _source);
    void change_plt_from_sc(const std::string& _file);
    int convert_vec2plt(const std::string& _source, const std::string& _output);
    int plt_remove_error_symbols(const std::string& _file1, const std::string& _file2);

    // --- SVG and EMF to PDF and SVG
    int convert_svg2pdf(const std::string& _source, const std::string& _output);
    int convert_one_page_svg2pdf(const std::string& _source, const std::string& _output);
    int convert_svg2pdf_for_dxf(const std::string& _source, const std::string& _output);
    int inkscape2svg(const std::string& _source, const std::string& _output);
    int inkscape2eps(const std::string& _source, const std::string& _output);
    int inkscape2pdf(const std::string& _source, const std::string& _output);
    int convert_emf2pdf(const std::string& _source, const std::string& _output);
    int emf2pdf(const std::string& _source, const std::string& _output);
    int emf2vec(const std::string& _source, const std::string& _output);
    int convert_emf2svg(const std::string& _source, const std::string& _output);
    int emf2pdf_for_drw(const std::string& _source, const std::string& _output);
    int convert_svg2svg(const std::string& _source, const std::string& _output);
    int fix_svg(const std::string& _source, const std::string& _output);

    // --- PDF to metafile, DXF and SVG
    int convert_pdf2emfwmf(const std::string& _source, const std::string& _output);
    int convert_pdf2dxf(const std::string& _source, const std::string& _output, bool _spline, bool _text);
    int pdf2svg_pop(const std::string& _source, const std::string& _output);

    // --- PostScript, EPS and PDF through Ghostscript
    int adobe(const std::string& _source, const std::string& _output);

    // --- Vector and metafile to PDF, PostScript and EPS
    int vec2adobe(const std::string& _source, const std::string& _output, bool _temp);

    // --- PostScript, EPS, AI and PDF to vector
    int adobe2vec(const std::string& _source, const std::string& _output);
    int ai2vec(const std::string& _source, const std::string& _output);
    int eps2dxf(const std::string& _source, const std::string& _output);

    // --- PDF checks and PDF to PDF
    bool is_pdf(const std::string& _name);
    bool is_pdf1_567(const std::string& _name);
    bool is_pdf_gray(const std::string& _file);
    int pdf_page(const std::string& _source, const std::string& _output, int _page_number);
    int pdf2pdf_pages(const std::string& _file1, const std::string& _file2, const std::string& _pages);
    int pdf2pdf(const std::string& _source, const std::string& _output);
    int pdf2pdf_with_ocr(const std::string& _source_file, const std::string& _pdf_file);

    // --- Office and page-layout documents
    int doc2pdf(const std::string& _source, const std::string& _output);
    int doc2eps_ps(const std::string& _source, const std::string& _output);
    int doc2vec(const std::string& _source, const std::string& _output);
    int ms2pdf(const std::string& _source, const std::string& _output);
    int pages2vec(const std::string& _source, const std::string& _output);
    int pages2adobe(const std::string& _source, const std::string& _output);
    int nva2pdf();

    // --- SWF and WebP
    int pdf2swf(const std::string& _source, const std::string& _output);
    int vec2swf(const std::string& _source, const std::string& _output);
    int gif2webp();

    // --- DjVu, OO1 and CR3
    int djvu2pdf(const std::string& source, const std::string& output);
    int oo1_to_tif(const std::string& source, const std::string& output);
    int cr3_to_jpg(const std::string& source, const std::string& output);

    // --- Raster conversions through the image converter
    int svg2png(const std::string& source, const std::string& output);
    int raw2fits(const std::string& source, const std::string& output);
    int i_magick(const std::string& source, const std::string& output);
    int convert_exr(const std::string& source, const std::string& output);

    // --- Gerber to DXF, text to PDF and blank-page removal
    int gbr2dxf(const std::string& source, const std::string& output);
    int text2pdf(const std::string& source, const std::string& output);
    void wpdf(const std::string& output);

    // --- PDF cropping
    void crop_pdf(const std::string& file);

    // --- SVG font replacement
    /// -1 when a line holds "viewbox", else 0; file2 is not written on an error.
    int svg_replace_fonts(const std::string& file1, const std::string& file2);

    // --- HP-GL line routines, duplicate removal, arc and pen repairs
    bool plt_coordinate_pair(const std::string& line, int& x, int& y);
    void plt_scale_line(const std::string& line, std::string& result, double factor);
    std::string fixed4_text(double x);
    int plt_remove_dublicated(const std::string& source);
    void plt_split_params(const std::string& line, std::string& p1, std::string& p2, std::string& p3);
    int plt_fix_aa(const std::string& source, const std::string& output);
    int plt_fix_sp(const std::string& source, const std::string& output);

    // --- Plotter file rewriting and plotter file to SVG
    void plt_remove_box(const std::string& source, const std::string& output);
    void plt_optimize(const std::string& source);
    void plt_rotate(const std::string& source);
    int convert_plt2svg(const std::string& source, const std::string& output);

    // --- Photoshop layers to SVG
    int convert_psd2svg(const std::string& source, const std::string& output);

    // --- The sc converter family
    int scConvert(const std::string& source, const std::string& output);
    void curve_pdf(const std::string& pdf_file);

    // --- Document conversions to PDF
    int pages2pdf(const std::string& source, const std::string& output);
    int libre_office_to_pdf(const std::string& source, const std::string& output);
    int emf_raster_pdf(const std::string& source, const std::string& output);
    int convert_pcl_pdf(const std::string& source, const std::string& output);
    int convert_gbr2pdf(const std::string& source, const std::string& output);
    int cal2pdf(const std::string& source, const std::string& output);
    int convert_xps_pdf(const std::string& source, const std::string& output);

    // --- 3D model conversions
    int convert_3d_stl(const std::string& source, const std::string& output);
    int convert_3d_x3d(const std::string& source, const std::string& output);
    int convert_3d_vec(const std::string& source, const std::string& output);
    int convert_stl2dxf(const std::string& source, const std::string& output);
    int vec2stl(const std::string& source, const std::string& output);
    int adobe2stl(const std::string& source, const std::string& output);
    int ai2stl(const std::string& source, const std::string& output);

    // --- GIS conversions
    int convert_dxf_shp2dgn(const std::string& source, const std::string& output);
    int tab2vec(const std::string& source, const std::string& output);
    int convert_gis2pdf(const std::string& source, const std::string& output);
    int convert_dgn_dxf2shp(const std::string& source, const std::string& output);
    int convert_dgn_shp2dxf(const std::string& source, const std::string& output);

    // --- Tiled and pyramid images
    int convert_svs(const std::string& source, const std::string& output, int level);
    int convert_jp2(const std::string& source, const std::string& output);
    int convert_scn(const std::string& source, const std::string& output);
    int convert_psb(const std::string& source, const std::string& output);
    int convert_vsi(const std::string& source, const std::string& output);

    // --- SVG, PCL, SVGZ and EPS
    int svg2swf(const std::string& source, const std::string& output);
    int convert_pdf2pcl(const std::string& source, const std::string& output);
    int extract_from_svgz(const std::string& source, const std::string& output);
    int convert_eps2emf(const std::string& source, const std::string& output);

    // --- Routes of the table that are no method of their own
    /// One DXF or DWG (`_ext`) per layer of the drawing into TempFiles, the
    /// first named o_file; a layer that fails fails the whole drawing.
    int layered_cad_route(const std::string& _source, int _version, const std::string& _ext);
    /// Vector drawing to PDF, EPS, PS or AI, fitted onto the paper and split
    /// into pages as the job asks.
    int vector_to_document_route();

private:
    TMainSettings& S() const { return *pSettings; }
    /// Runs one CAD converter command up to five times, 100 ms apart, under
    /// CS_pstoedit, until `output` exists.
    void run_cad_converter(const std::string& command, const std::string& output);
};

} // namespace tv
