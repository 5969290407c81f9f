#pragma once
/// The engine's shared helpers (the `Declare` unit): temporary names and engine
/// folders, the external-program runner, the action command line, input type
/// detection and content queries, and the text, number and Base64 utilities.
/// Paths are POSIX paths in UTF-8; where the system writes "\" as a separator,
/// "/" stands here.
#include "platform/number_format.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TIXBitmap;

namespace tv {

/// A file that cannot be opened, read or written where the engine raises the
/// error to its caller.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// File names

/// Extension of the last path component, from its last dot, dot included
/// ("a/.jpg" gives ".jpg"; "a/b" gives ""). Unlike plat::extract_file_ext a
/// name that is only an extension counts as one, as the system's names do.
std::string file_ext(std::string_view path);
/// file_ext lower-cased.
std::string file_ext_lower(std::string_view path);

// ---------------------------------------------------------------------------
// Temporary names and engine folders

/// Folder in which temp_path names files; set by the run before any worker
/// starts, read-only afterwards.
std::string get_declare_temp_folder();
void set_declare_temp_folder(std::string folder);

/// A run's own folder inside the job's temporary folder ("tvp" + process id
/// + a unique part), which holds every temporary name of the run and is
/// removed whole when the run ends, or when the engine is ended by a signal.
/// While it lives, temp_path names files in it.
class TRunTempFolder {
public:
    /// Makes the folder inside `base` (made when missing) and names
    /// temporary files in it; path() is "" when it could not be made, and
    /// temporary files are named in `base`. The end names them in `base` again.
    explicit TRunTempFolder(const std::string& base);
    ~TRunTempFolder();
    TRunTempFolder(const TRunTempFolder&) = delete;
    TRunTempFolder& operator=(const TRunTempFolder&) = delete;
    /// With a trailing "/"; "" when there is none.
    const std::string& path() const { return path_; }

private:
    std::string base_, path_;
};
/// Removes the folder of the run in progress, if there is one; for the end
/// of an engine that is being ended.
void remove_run_temp_folder();

/// A fresh temporary name without extension: the temporary folder + "tvp" +
/// process id + thread id + local time "hhmmsszzz". Two calls on one thread
/// never return the same name.
std::string temp_path();
/// Removes the engine's temporary files ("tvp*", "0*", "file0*") under the
/// folder, and the folder itself when its name begins with "tvp". Always 1.
int clean_temp_tree(const std::string& folder);
/// Removes the folder with everything in it. Always 1. Symbolic links are
/// removed, never followed.
int delete_tree(const std::string& folder);

/// Special folders the engine asks for, by their system identifiers.
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_MYPICTURES = 39;
/// The folder with a trailing "/", or "" when the identifier is unknown.
std::string special_folder_path(int csidl);
/// The current user's pictures folder without trailing "/", created when
/// missing ($XDG_PICTURES_DIR, else ~/Pictures; "/" when neither can be had).
std::string pictures_folder();
/// The user's fonts folder without trailing "/".
std::string fonts_folder();
/// Size of the first entry matching the path (wildcards allowed); 0 when none.
std::int64_t file_size(const std::string& path);
/// file_size in MiB, rounded to nearest, halves to even.
std::int64_t file_size_mb(const std::string& path);
int cpu_count();
/// Windows XP and Vista tests: never true on this platform.
bool is_xp_or_vista();
/// The number in decimal, zeros in front up to `width` digits.
std::string zero_pad(long long number, int width);

// ---------------------------------------------------------------------------
// External-program runner

/// Process-wide stop flag: cleared when a run starts, set after its summary;
/// every stoppable runner polls it every 500 ms.
extern std::atomic<bool> tool_stop_flag;

/// Show mode of the started program; the engine always passes 0 (hidden).
constexpr int SW_HIDE = 0;

/// Runs a command line (program path in double quotes, then its arguments; see
/// plat::quote_argument) without a shell and waits. Exit code, or -1 when the
/// program cannot be started.
int run_and_wait(const std::string& command_line, int show_mode = SW_HIDE);
/// As run_and_wait, waiting in 500 ms steps; the stop flag ends the program's
/// whole process tree: -99.
int run_and_wait_stoppable(const std::string& command_line, int show_mode = SW_HIDE);
/// As run_and_wait_stoppable, and a time limit above 0 ms also ends it.
int run_and_wait_stoppable_timed(const std::string& command_line, int show_mode, std::int64_t time_limit_ms);
/// Writes the command line as a /bin/sh script (every argument single-quoted,
/// redirections kept as operators) under a temporary name and runs it
/// stoppable. 0 when the script is not on disk after writing. Throws
/// EInOutError when the script cannot be written.
int run_batch(const std::string& command_line);
int run_batch_timed(const std::string& command_line, std::int64_t time_limit_ms);
/// As run_batch, the program starting in `folder`. The folder is handed to the
/// started program; the engine's own current folder is left alone, so worker
/// threads never race on it.
int run_batch_in_folder(const std::string& command_line, const std::string& folder);
/// Every runner above sends the program's standard output and error into a
/// file of the temporary folder and hands it on to the engine's own error
/// output when the program has ended. When the program failed (an exit code
/// other than 0, no start, or stopped) what it said of it is kept for the
/// thread that ran it: the failure line of its file names it.
/// The last such complaint on this thread; "" when no program failed since
/// clear_tool_complaint.
std::string tool_complaint();
void clear_tool_complaint();
/// Hands a complaint heard on a helper thread to the calling thread.
void note_tool_complaint(const std::string& line);
/// The line of a program's output that says why it failed: the last line of
/// the tool folder's wrappers ("utl/NAME: ..."), else the last line naming
/// an error or a failure, else the last line; trimmed, without ImageMagick's
/// source position. "" for no output.
std::string tool_complaint_of(std::string_view said);
/// The OEM code page is UTF-8 here: the text unchanged.
std::string to_oem(std::string_view text);
/// The path with the separator appended when its last character is not one;
/// "" stays "".
std::string with_backslash(std::string_view path);
/// Program folder with a trailing separator: where utl/ lives.
std::string app_path();
/// The quoted path of a program of the utl folder, ready to begin a command line.
std::string utl_program(std::string_view relative_name);

// ---------------------------------------------------------------------------
// Action command line

/// One parsed action line.
struct Script_com {
    std::string name;
    int count = 0;                       ///< parameters filled; -1 for a malformed line
    std::array<std::string, 21> params;  ///< params[1] .. params[20]; [0] unused
};
constexpr int kMaxScriptParams = 20;

/// The action name of a line, or "null" for a comment or malformed line.
std::string command_name(std::string_view line);
/// Fills name, count and parameters. A malformed line, or one with more than
/// 20 parameters, gives count -1 and leaves name and parameters as they were.
void command_params(std::string_view line, Script_com& com);
/// Splits a parameter text at ";" by the action-line rules ("\chr59\" stands
/// for ";", "\chr41\" for ")", "\chr47\" for "/", "\chr10\" and "\chr13\"
/// for line breaks; a final ";" gives no extra parameter).
std::vector<std::string> split_action_params(std::string_view inner);

// ---------------------------------------------------------------------------
// Input type detection, preparation and content queries

std::string real_ext_by_signature(const std::string& path);
std::string prepared_input_path(const std::string& path);
bool dgn_path_needs_copy(const std::string& path);
std::string vic_image_path(const std::string& path);
std::string fix_misnamed_gif_tif(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
std::string doc_type_by_signature(const std::string& path);
bool is_postscript_file(const std::string& path);
bool is_dwg_signature(const std::string& path);
bool is_new_001_file(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
bool is_unigraphics_cgm(const std::string& path);
bool is_mime_file(const std::string& path);
/// Throws EInOutError when the file cannot be opened.
bool has_utf16_bom(const std::string& path);
/// True when the JFIF density-units byte (byte 13) of a JPEG file is 0.
/// Throws EInOutError when the file cannot be opened or is shorter.
bool jfif_units_unset(const std::string& path);
/// Sets the JFIF density-units byte (byte 13) of a JPEG file to 0 in place.
/// Throws EInOutError when the file cannot be opened or is shorter.
void jfif_clear_units(const std::string& path);
/// The value of a DICOM tag by its dictionary name; empty when the tag is
/// absent or the dumper cannot read the file.
std::string dicom_tag_value(const std::string& path, const std::string& tag_name);

// ---------------------------------------------------------------------------
// Text, number and Base64 utilities

using plat::decimal_separator;
/// Strict decimal conversion with the given separator: blanks around, a sign,
/// digits, one separator, an exponent; nothing else.
bool str_to_float_sep(std::string_view text, char separator, double& value);
/// Decimal text with the given separator, "1" for 1.0.
std::string float_to_str_sep(float value, char separator);
using plat::format_one_decimal;

float parse_float_any_separator(std::string_view text);
float parse_float_flagged(std::string_view text, bool& ok);
/// As parse_float_any_separator with the process's separator given.
float parse_float_flagged_sep(std::string_view text, char separator, bool& ok);
int count_word_in_line(std::string_view word, std::string_view line);
int count_word_in_file(std::string_view lower_word, const std::string& path);
int count_substring(std::string_view word, std::string_view text);
char base64_char(int value);
void base64_encode_bytes(std::string_view bytes, std::string& out);
/// Throws EInOutError when the file cannot be written.
void base64_to_file(std::string_view text, const std::string& path);

/// Integer as the system's masks and page lists read it: leading blanks and a
/// sign allowed, decimal digits, nothing after them.
bool str_to_int_strict(std::string_view text, int& value);

// ---------------------------------------------------------------------------
// Byte-level file repairs and extractions

/// Writes the source from its first embedded PDF ("%PDF-"), CALS raster
/// ("srcdocid") or OLE compound file (D0 CF 11 E0 A1) to its end into the
/// destination; a signature counts only when a byte follows it. 0 when the
/// destination exists afterwards, else 1. Throws EInOutError when the source
/// cannot be read.
int extract_pdf_part(const std::string& source, const std::string& destination);
int extract_cals_part(const std::string& source, const std::string& destination);
int extract_ole_part(const std::string& source, const std::string& destination);
/// Copies an EMF, clearing the bounds' left and top (bytes 8-15) when either
/// is negative.
void emf_fix_bounds_origin(const std::string& source, const std::string& destination);
/// The EMF bounds' right and bottom (bytes 16 and 20); 0 and 0 on any error.
void emf_bounds_right_bottom(const std::string& path, std::int32_t& right, std::int32_t& bottom);
/// Renames the "Resolution 000x" storages of a FlashPix file to
/// "Resolution xxxx" in place, so that readers skip to the other levels.
void fpx_mask_resolution_names(const std::string& path);
/// Unpacks a ".cbm" file (13 header bytes, a 32-bit size, a zlib stream).
/// A size of 0 or less gives an empty destination; a stream shorter than the
/// size gives none.
void cbm_unpack(const std::string& source, const std::string& destination);
/// One tile entry of an ETS slide file.
struct TMyTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int64_t offset = 0;
    std::int64_t nbytes = 0;
};
/// Writes the full-resolution (level 0) JPEG tiles of an ETS file into the
/// folder as "CCCC_RRRR.jpg"; columns and rows receive their counts. True
/// only when the file is not an ETS file ("SIS").
bool ets_tiles2jpg(const std::string& path, const std::string& folder, int& columns, int& rows);
/// Little-endian value of up to 8 bytes; missing high bytes are zero.
std::int64_t le_bytes_to_int64(std::string_view bytes);
/// Copies the file, replacing the first occurrence (any case) of `old_text`
/// within its first 1,000 bytes by `new_text`.
void replace_in_file_head(const std::string& source, const std::string& destination, std::string_view old_text,
                          std::string_view new_text);
/// Copies a text file without a first line that is empty or starts with a
/// form feed. 0 when the destination exists afterwards, else 1.
int strip_leading_form_feed(const std::string& source, const std::string& destination);
/// In every line of the list file, the first occurrence of the old path's
/// file name becomes the new path's file name. Always 0.
int replace_name_in_list_file(const std::string& list_file, const std::string& old_path, const std::string& new_path);

// ---------------------------------------------------------------------------
// Ghostscript steps for PDF and PostScript

/// " -dSAFER", in every Ghostscript command line: a PostScript or PDF file is a
/// program, and in the safe mode it reads only what the run is handed (its
/// inputs, the fonts and profiles named) and writes only the run's output file
/// or page pattern. The tool's wrapper refuses any option that lifts it and
/// gives each run a temporary folder of its own.
inline std::string gs_safety() { return " -dSAFER"; }

/// "" when a page of w x h pixels may be drawn; else why not, naming the size
/// (and the resolution, when above 0): no page drawn from a drawing or document
/// is larger than a page an editing action may make.
std::string page_size_refusal(std::int64_t w, std::int64_t h, int dpi = 0);
/// Pixels of a side of `points` at `dpi`, rounded as Ghostscript rounds them.
std::int64_t points_to_pixels(double points, double dpi);
/// The largest resolution, at most `dpi`, at which every page of the sizes
/// (in points) may be drawn; 0 when not even 1 dpi may.
int largest_allowed_dpi(const std::vector<std::pair<double, double>>& pages, int dpi);
/// The page sizes, in points, of a PDF, PostScript or EPS file as Ghostscript
/// lays the pages out with `arguments` (such as -dEPSCrop or a page range),
/// found without drawing them; empty when it cannot tell.
std::vector<std::pair<double, double>> gs_page_sizes(const std::string& file, const std::string& arguments);
/// Whether a PostScript file names an operator that ends a page (showpage,
/// copypage) anywhere in its text. One that does not relies on the page
/// Ghostscript's writers make at its end, which is blank when it drew nothing.
bool postscript_names_page_end(const std::string& file);
/// True when Ghostscript finds that no page of the file (a PDF, PostScript
/// or EPS) draws anything; false also when it cannot tell.
bool gs_draws_nothing(const std::string& file);

/// Width in millimetres of the drawn content of the first page; 0 when
/// nothing was rendered.
int content_width_mm(const std::string& file);
/// Number of pages; 1 when nothing was rendered.
int gs_page_count(const std::string& file);
/// True when the one-page file renders as blank at the accuracy; false also
/// when nothing was rendered.
bool pdf_page_is_blank(const std::string& file, int accuracy);
/// True when the bitmap scores at least `accuracy` on the blank scale (100: no
/// minority pixel after thresholding; 27: 1 %; -300: half and half). The
/// bitmap is left as it was.
bool page_is_blank(TIXBitmap& bitmap, int accuracy);
/// Rewrites a PDF at compatibility level 1.2 to 1.5; false when the
/// destination exists afterwards.
bool pdf_rewrite_12(const std::string& source, const std::string& destination);
bool pdf_rewrite_13(const std::string& source, const std::string& destination);
bool pdf_rewrite_14(const std::string& source, const std::string& destination);
bool pdf_rewrite_15(const std::string& source, const std::string& destination);
/// Fits every page onto a paper (codes 0-11: a0 ... 11x17; others: the
/// default size); false when the destination exists afterwards.
bool gs_pdf_to_paper(const std::string& source, const std::string& destination, int paper);
/// Fits every page onto a fixed page of that size in points.
bool gs_fit_pdf_to_page(const std::string& source, const std::string& destination, int width_pt, int height_pt);
/// One page (from 1) as a 24-bit LZW TIFF; false when the destination exists.
bool gs_rasterize_page(const std::string& source, const std::string& destination, int page, int dpi);
/// Gives a PDF, EPS or AI file an XMP thumbnail of its first page. Always 0.
int add_xmp_thumbnail(const std::string& file);
/// Gives an EPS file a TIFF preview. Always 0.
int add_eps_preview(const std::string& file);
/// Rewrites a PostScript or EPS file as level 2; 0 when it was rewritten.
int ps_level2(const std::string& file, int density);

// ---------------------------------------------------------------------------
// PDF page tools

/// Merges the folder's PDFs, in name order, into the destination (replacing
/// it). 0 when the destination exists afterwards, else 1.
int merge_folder_pdfs(const std::string& folder, const std::string& destination);
/// Rewrites the PDF without its blank pages; a PDF whose every page is blank
/// is deleted. Always 0.
int pdf_remove_blank_pages(const std::string& pdf, int accuracy);
/// Turns pages: 1 right, 2 left, 3 upside down, 4 landscape pages upright,
/// 5 upright pages to landscape. 0 when the destination exists afterwards.
int pdf_rotate_pages(const std::string& source, const std::string& destination, int mode);
/// Scales every page by the factor; false when the destination exists.
bool pdf_scale_pages(const std::string& source, const std::string& destination, double factor);
/// Scales a drawing of that size (mm) times the factor onto a paper ("4" A4,
/// "!4" A4 landscape...); the PDF is replaced when the scaler made a result.
void pdf_scale_to_paper(const std::string& pdf, const std::string& paper_code, int drawing_width,
                        int drawing_height, float factor);
/// Raises thin lines to the width in tenths of a point; false when the
/// destination exists afterwards.
bool pdf_thin_lines(const std::string& source, const std::string& destination, int tenths);
/// True when the PDF holds image objects.
bool pdf_has_images(const std::string& pdf);

// ---------------------------------------------------------------------------
// Image pages into PDF

/// Writes the pages of an image file (every page of a TIFF) into one PDF.
/// compression 0 none, 1 RLE, 2 G4, 3 G3 2-D, 4 JPEG, 5 LZW, 6 automatic;
/// paper 0-15 (12: the image's own size); position 1-5 (top left, top
/// right, centre, bottom left, bottom right; others: no placement);
/// orientation 0 portrait, 1 landscape. 0 when the destination exists
/// afterwards, else 1 (and no destination).
int tif2pdf(const std::string& source, const std::string& destination, int compression, int paper, int quality,
            int resolution, bool use_file_resolution, int position, int orientation, int& resolution_used,
            int& pages);
/// Puts the bitmap on a canvas of that size (units 1 inches, 2 centimetres,
/// else pixels; per_cm 1: the resolution is per centimetre) at an anchor 1-9
/// (top left ... bottom right), filled with a colour value (0x00BBGGRR).
/// Always 0.
int place_on_canvas(TIXBitmap& bitmap, int units, int per_cm, float width, float height, float resolution,
                    int anchor, std::uint32_t fill_colour);
/// Writes every page of an image file as folder + "page_NNNNNNNNNN.tif"
/// (LZW); the page count of the source.
int split_tiff_pages(const std::string& source, const std::string& folder);

// ---------------------------------------------------------------------------
// SVG rewriting (line by line, as the tools that wrote the files lay them out)

bool svg_is_inkscape(const std::string& file);
bool svg_is_inkscape_v1(const std::string& file);
void svg_add_background(const std::string& file, int red, int green, int blue);
void svg_set_stroke_width(const std::string& file, const std::string& width);
void svg_fills_to_outlines(const std::string& file);
void svg_colors_to_black(const std::string& file);
void svg_strip_pt(const std::string& file);
void svg_pt_to_mm(const std::string& file);
void svg_set_traced_header(const std::string& file, int width, int height, int view_width, int view_height);
/// The width and height values of one line, units removed; the outputs stay
/// as they were when the line has none.
void svg_header_size_text(std::string_view line, std::string& width, std::string& height);
void svg_size_strings(const std::string& file, std::string& width, std::string& height);
void svg_dimensions(const std::string& file, int& width, int& height);
/// The width and height of the SVG's root element as the SVG converters take
/// them: a number with its unit ("65cm", "120.5pt", "300" for user units);
/// each "" when missing or relative (%, em, ex).
void svg_root_lengths(const std::string& file, std::string& width, std::string& height);
/// The drawing's size in pixels at `dpi` (96 dpi: one pixel a CSS pixel) as
/// the converters draw it: its root's width and height, else its view box;
/// false when the file tells neither.
bool svg_pixel_size(const std::string& file, double dpi, std::int64_t& width, std::int64_t& height);
void svg_remove_background_rect(const std::string& source, const std::string& destination);
void svg_fit_letter_page(const std::string& file, int width, int height);
/// Writes the source to the destination with its embedded images stored as
/// files beside it (destination less its extension + "_image_N.ext"). Always 1.
int svg_extract_data_images(const std::string& source, const std::string& destination);
/// As svg_extract_data_images, the images named after `image_base` instead.
int svg_extract_data_images_as(const std::string& source, const std::string& destination,
                               const std::string& image_base);
void svg_move_style_block(const std::string& source, const std::string& destination);
int svg_count_embedded(const std::string& file, bool& nested);
int svg_split_embedded(const std::string& file, const std::string& folder);

// ---------------------------------------------------------------------------
// CAD, plotter and 3D file utilities

struct xy {
    float x = 0;
    float y = 0;
};
/// One traced polygon and where it sits among the others.
struct MyPolygon {
    std::vector<xy> points;
    std::vector<int> contains;     ///< polygons inside this one
    std::vector<int> contained_by; ///< polygons this one lies in
    bool written = false;
    float max_x = 0;               ///< sort key of the containment order
};
/// Web address named in the files this program writes as their creator.
std::string product_web_address();
/// Width and height in millimetres of a drawing's extents (-1 when not
/// found) and the extents in 1/10000 units as "W H" (empty when unknown).
/// units_selector below 0 reads $INSUNITS; 0-5 sets none, mm, in, ft, m, cm.
void dxf_extents_mm(const std::string& file, int& width, int& height, int units_selector, std::string& extent_text);
void dxf_layer_names(const std::string& file, std::vector<std::string>& names);
/// One layer of a DXF; false when the destination exists afterwards.
bool dxf_extract_layer(const std::string& source, const std::string& destination, const std::string& layer);
/// Traces a black-and-white raster into a Gerber file. Always 0.
int raster2gerber(int unused_setting, const std::string& raster, const std::string& destination, float dpi,
                  bool unused_flag);
/// Appends the raster's columns as pen strokes to an HP-GL list file. Always 1.
int raster2hpgl_strokes(const std::string& list_file, const std::string& raster);
void hpgl_add_corner_marks(const std::string& file);
bool sc_gerber_is_empty(const std::string& file);
int gerber_set_creator(const std::string& file);
int x3d_set_generator(const std::string& file);
void x3d_strip_ids_groups(const std::string& file);
/// Adds a one-sheet DWF as sheet n of the destination DWF. Always 0.
int dwf_add_sheet(const std::string& destination, const std::string& sheet, int n);
std::string find_shp_file(const std::string& folder);

// ---------------------------------------------------------------------------
// Multi-page TIFF assembly and small raster writers

void add_to_tiff(const std::string& first, const std::string& second);
/// The raster sheets of a DWF as pages of a TIFF; false when the destination
/// exists afterwards.
bool dwf2tif(const std::string& dwf, const std::string& destination);
int w2d_tiff_to_page(const std::string& w2d, const std::string& destination, int page);
/// The WMF pictures of an RTF as pages of a TIFF. Always 1.
int rtf_wmf2tif(const std::string& rtf, const std::string& destination, int scale);
void hex_lines_to_file(const std::string& text_file, const std::string& destination);
int save_uncompressed_tiff(const std::string& source, const std::string& destination);
int count_colors_max256(const std::string& file);
/// PPM and PGM of a 24-bit bitmap, mode 0 plain, 1 raw; true when writing failed.
bool write_ppm(TIXBitmap& bitmap, const std::string& path, int mode);
bool write_pgm(TIXBitmap& bitmap, const std::string& path, int mode);
int bitmap2swf(TIXBitmap& bitmap, const std::string& destination);

} // namespace tv
