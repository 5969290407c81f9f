#pragma once
/// The editing actions (the `Declare_edit` unit): the routines that change one
/// page, the process-wide variables they share, the keyword table the action
/// chain is matched against and the captions of the file report.
///
/// Every routine takes the page, which it changes in place or replaces by
/// assigning a new bitmap to it (the page object stays the caller's), and
/// returns 0 when it was applied or had nothing to do, 1 when it failed.
#include "imaging/container/ixdefs.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class TIXBitmap;
struct TRGB;

namespace tv {

struct Script_com;

// ---------------------------------------------------------------------------
// Process-wide variables

/// Full-size measure over the measure of the page being edited: the pixel
/// measures of the actions are divided by it, so a chain drawn up for the
/// full-size image looks the same on a reduced preview. 1 in the engine.
extern double edit_scale;
/// A stop request of the preview library; the engine never sets it.
extern std::atomic<bool> cancel_edit;
/// True while the preview library edits the full-size image.
extern bool full_size_edit;
/// Size of the image a preview was reduced from; 0 when none was.
extern int edit_source_width, edit_source_height;

/// Why the action line running on this thread failed, when the action said
/// ("" otherwise); the interpreter empties it before each line.
std::string& action_reason();

// ---------------------------------------------------------------------------
// Parameters of an action line

/// A parameter that should be an integer and is not.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The parameter read as a decimal integer with an optional sign; throws
/// EConvertError for an empty or non-numeric text.
int param_int(std::string_view text);
/// True exactly when the text is "1" (no trimming).
bool param_flag(std::string_view text);
/// A decimal with "," or "." as separator; 0 when it cannot be read.
float param_float(std::string_view text);
/// Three integer parameters packed as a colour: red | green << 8 | blue << 16,
/// each cut to its low 8 bits.
std::uint32_t param_rgb(std::string_view red, std::string_view green, std::string_view blue);

/// Report caption of an action name; a name without an entry keeps its text.
std::string action_caption(const std::string& key);

// ---------------------------------------------------------------------------
// Keyword table

/// Which parameter counts an action line may have.
struct TActionCounts {
    int a = -1, b = -1;  ///< the accepted counts; a = -1: any count
    bool accepts(int count) const { return a < 0 || count == a || count == b; }
};

/// The actions whose pages go into a side file of the interpreter.
enum class TSideFile { split, separation };

/// What the interpreter lends an action beyond the page: the job's state and
/// the output page's parameters.
class TActionHost {
public:
    virtual ~TActionHost() = default;
    /// A new side file for the pages that a split or separation makes of the
    /// current page; nullopt when the page has had its one (the line fails).
    /// An empty name: no side file; a separation shows its first page in
    /// place (the preview).
    virtual std::optional<std::string> host_side_file(TSideFile) { return std::string(); }
    /// True when a split draws its cut lines instead of cutting the page.
    virtual bool host_split_grid() const { return true; }
    /// Path of the file being converted.
    virtual const std::string& host_file_name() const = 0;
    /// The page's number within the file, or within the run's one output
    /// when every page goes into one.
    virtual int host_job_page() const = 0;
    /// Sets the horizontal and vertical resolution of the written page.
    virtual void set_output_dpi(int dpi) = 0;
    /// The list entry the file came from, for the fields a text watermark
    /// prints; the converted file's path when there is none.
    virtual const std::string& host_source_name() const = 0;
    /// The page's number within the file, from 1; 0 where pages have no
    /// number (a preview), so that a line for one page applies.
    virtual int host_file_page() const = 0;
    /// The side file that receives one composite per frame of an animated
    /// watermark picture in place of the page; nullptr where frames are not
    /// applied one by one.
    virtual std::string* host_frames_file() = 0;
};

/// One action line being run.
struct TActionLine {
    TIXBitmap& page;
    const Script_com& com;
    TActionHost& host;
    const std::string& P(int n) const;
};

/// One row of the keyword table.
struct TActionKeyword {
    const char* keyword;  ///< lower case; the CHANGE_TO family upper case
    TActionCounts counts;
    bool contained;       ///< an exception fails the line instead of leaving the chain
    /// Converts the parameters and calls the routine.
    int (*run)(const TActionLine&);
    const char* caption;  ///< nullptr: the name itself
};

/// The rows in the order the interpreter compares a line's name with them.
/// The "transparency" row is the interpreter's own and is never reported.
const TActionKeyword* action_keywords(std::size_t& count);

/// The page in ix24RGB, its alpha channel kept.
void page_to_24bit(TIXBitmap& page);

// ---------------------------------------------------------------------------
// Geometry actions

/// Crop by four margins (top, bottom, left, right) or, when !four, to a
/// centred size (P1 height, P2 width); pixel measures.
int edit_crop(TIXBitmap& page, int p1, int p2, int p3, int p4, bool four);
/// Resample to a size in pixels or percent (unit 1); mode 0 exact, 1 by the
/// height, 2 by the width, 3 fit; filter 0 Lanczos, 1 fast linear, 2 none.
int edit_resize(TIXBitmap& page, int height, int width, int unit, int mode, bool no_enlarge, int filter);
/// Resample to a size in pixels, inches, cm or percent (size unit 0 to 3) at a
/// resolution (-1: 300) per inch or per cm (resolution unit 0, 1); modes and
/// filters as edit_resize. The size that was aimed at comes back in width and
/// height.
int edit_resize2(TIXBitmap& page, float& width, float& height, float resolution, int size_unit, int res_unit,
                 int mode, bool no_enlarge, int filter);
/// What a resize does to a page of a given size: resample it to width x
/// height with the filter; without a size the page stays and the action
/// gives result (0: nothing to do, 1: a size that is no size).
struct TResizeStep {
    int width = 0, height = 0;
    TResampleFilter filter = rfNone;
    int result = 1;
    /// The size the line asked for, for the reason of a size that is no size.
    double asked_width = 0, asked_height = 0;
};
/// The step of edit_resize on a W x H page.
TResizeStep resize_step(int W, int H, int height, int width, int unit, int mode, bool no_enlarge, int filter);
/// The step of edit_resize2 on a W x H page; the size aimed at comes back in
/// width and height.
TResizeStep resize2_step(int W, int H, float& width, float& height, float resolution, int size_unit, int res_unit,
                         int mode, bool no_enlarge, int filter);
/// Carries a step out on the page; its result.
int apply_resize_step(TIXBitmap& page, const TResizeStep& step);
/// Runs a "resize" or "resize2" line on a page that stands for a W x H
/// picture (decoded at a reduced scale): sizes in percent and the modes are
/// measured on W x H, the page is resampled to the result.
int run_resize_measured(const TActionLine& l, int W, int H);
/// The size a "resize" or "resize2" line resamples a W x H page to with a
/// smoothing filter (Lanczos or linear); false for any other line, one that
/// leaves the page alone, a filter without smoothing or a bad parameter.
bool resize_line_target(const Script_com& com, int W, int H, int& w, int& h);
/// Shrinks the page so that, as a JPEG of the quality, it stays near the
/// target size in kilobytes.
int edit_jpeg_resize(TIXBitmap& page, int target_kb, int quality);
/// A canvas of the new size in the page's pixel format, filled with the
/// colour (red in the low byte), the page placed at the anchor 1 to 9.
int edit_canvas_size(TIXBitmap& page, int new_height, int new_width, int anchor, std::uint32_t colour);
/// A 24-bit canvas of a size in pixels, inches or cm (size unit 0 to 2).
int edit_canvas_size2(TIXBitmap& page, float height, float width, float resolution, int size_unit, int res_unit,
                      int anchor, std::uint32_t colour);
/// A square canvas of the smaller side (smaller "1") or the larger one.
int edit_square(TIXBitmap& page, const std::string& smaller, std::uint32_t colour, int position);
/// A border outside the page, or painted inside it; with transparent the
/// added area of a page with alpha is transparent.
int edit_add_border(TIXBitmap& page, int width, std::uint32_t colour, bool inside, bool transparent);
/// Rotation by whole degrees, counter-clockwise for positive angles.
int edit_rotate(TIXBitmap& page, int angle, std::uint32_t colour, bool reverse);
/// Deskew (mode 1) or a turn to portrait (2, 21, 22) or landscape (3, 31, 32).
int edit_auto_rotate(TIXBitmap& page, std::uint32_t colour, bool antialias, int interpolation, int mode,
                     const std::string& file_name);
/// Crops away a uniform background, from a corner's colour or the given one.
int edit_auto_crop(TIXBitmap& page, bool from_corner, int corner, std::uint32_t colour, int tolerance);
int edit_mirror(TIXBitmap& page, bool vertical);
int edit_add_shadow(TIXBitmap& page, int blur, int distance, std::uint32_t shadow, std::uint32_t background);
int edit_add_shadow2(TIXBitmap& page, int blur, int distance, std::uint32_t shadow, std::uint32_t background,
                     bool transparent, bool all_round);
/// A slight enlargement and reduction back to the page's size.
int edit_antialias(TIXBitmap& page, int intensity);

// ---------------------------------------------------------------------------
// Colour and tone actions

/// Blends a page with alpha over the colour and keeps its alpha channel.
int edit_transparency(TIXBitmap& page, int red, int green, int blue);
/// Exponential tone curve, -100 to 100; stops (and fails) when cancel_edit
/// is set.
int edit_exposure(TIXBitmap& page, int exposure);
/// Levels stretch cutting 0.5 % of the pixels at each end.
int edit_auto_colors(TIXBitmap& page);
/// Levels stretch cutting intensity / 200 % at each end.
int edit_auto_enhance(TIXBitmap& page, int intensity);
int edit_bc(TIXBitmap& page, int brightness, int contrast);
int edit_gamma(TIXBitmap& page, double gamma);
/// Hue rotation in degrees and saturation change, the mean brightness of
/// every pixel kept.
int edit_hue_sat(TIXBitmap& page, int hue, int saturation);
int edit_hsv(TIXBitmap& page, int hue, int saturation, int value);
int edit_rgb(TIXBitmap& page, int red, int green, int blue);
int edit_invert(TIXBitmap& page);

/// White balance that takes the colour (red, green, blue) to white.
int edit_white_balance(TIXBitmap& page, int red, int green, int blue);
/// White balance from the average of the page's brightest pixels.
int edit_auto_white(TIXBitmap& page);
/// Makes the page black and white and removes its specks of up to `largest`
/// pixels, black ones or white ones.
int edit_remove_noise(TIXBitmap& page, int largest, bool black_specks);

/// The conversions of the colour-depth keywords.
enum class TChangeTo { colours, true_colour, gray, gray24, high, negative };
/// Colour depth: `colours` reduces to that many colours, the others ignore it.
int edit_change_to(TIXBitmap& page, TChangeTo kind, int colours);
/// Black and white by method 0 to 5 (4 uses the threshold).
int edit_convert_to_black_white(TIXBitmap& page, int method, int threshold);
/// A coloured filter of a density in percent, optionally keeping luminosity.
int edit_photo_filter(TIXBitmap& page, int red, int green, int blue, int density, bool keep_luminosity);

/// How close each pixel is to the target colour (255: the colour itself),
/// as a 24-bit gray image of the page's size.
std::unique_ptr<TIXBitmap> colour_selection_mask(TIXBitmap& page, TRGB target, int tolerance, bool blur);
/// Soft recolouring of one colour (red, green, blue) by another.
int edit_color_replace(TIXBitmap& page, int r1, int g1, int b1, int r2, int g2, int b2, int tolerance);
/// Soft replacement of one colour by a picture; fails when the picture
/// cannot be read.
int edit_replace_background(TIXBitmap& page, const std::string& file, bool stretch, std::uint32_t colour,
                            int tolerance);
int edit_lightness(TIXBitmap& page, int amount);
int edit_darkness(TIXBitmap& page, int amount);
int edit_solorize(TIXBitmap& page, int level);
int edit_posterize(TIXBitmap& page, int level);

// ---------------------------------------------------------------------------
// Picture and text watermarks

/// A picture over the page, its centre at x, y percent of the page; in the
/// transparent mode pixels near the colour (each channel closer than the
/// tolerance) leave the page alone. Angle in whole degrees.
int edit_watermark(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance, bool transparent,
                   std::uint32_t colour, int angle);
/// As edit_watermark, the picture sized in percent, placed by percent or
/// (pixels) by its top-left corner, without rotation.
int edit_watermark2(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance, bool transparent,
                    std::uint32_t colour, int size, bool pixels);
/// The picture scaled in percent, or with page_percent > 0 fitted into that
/// part of the page, rotated, keyed softly by its closeness to the colour,
/// its alpha weighted by the opacity.
int edit_watermark3(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance, bool transparent,
                    std::uint32_t colour, int scale, int angle, bool pixels, int page_percent);
/// The compositing of edit_watermark3 without sizing and without limiting
/// the picture to the page: what falls outside is dropped.
int blend_overlay(TIXBitmap& page, TIXBitmap& picture, int x, int y, int opacity, int tolerance, bool transparent,
                  std::uint32_t colour, int unused, int angle, bool pixels);
/// The page laid over the background picture, which becomes the page.
int edit_static_background(TIXBitmap& background, TIXBitmap& page, int x, int y, int opacity, int tolerance,
                           bool transparent, std::uint32_t colour, bool pixels);
/// watermark3 with a picture file of several frames: one composite of the
/// page per frame, written as the pages of a new side file (its name set in
/// side_file). The page keeps the last composite.
int edit_watermark3_frames(TIXBitmap& page, const std::string& file, std::string& side_file, int x, int y,
                           int opacity, int tolerance, bool transparent, std::uint32_t colour, int scale, int angle,
                           bool pixels);

/// The text with every run of "#" replaced by the number, padded with "0"
/// to the run's length (a longer number is not cut).
std::string fill_hash_counter(const std::string& text, int number);
/// Text that came from a field which may hold UTF-8 in single bytes: valid
/// UTF-8 decoded, anything else read as Latin-1.
std::string decode_utf8_text(const std::string& text);
/// One line of text over the page, its centre at x, y percent, the
/// background of its box keyed away. mode 0 draws the text with its "#"
/// runs counted, the others a field of the source file.
int edit_text_watermark(TIXBitmap& page, const std::string& text, const std::string& font, const std::string& source,
                        int page_counter, int x, int y, int opacity, int size, int mode, bool bold, bool italic,
                        bool underline, bool strikeout, std::uint32_t colour, int angle);
/// Lines of text (separated by "\n") drawn with real coverage; size -1 to
/// -3 picks one from the page's height; placement 0 percent, other pixels.
int edit_text_watermark2(TIXBitmap& page, const std::string& text, const std::string& font,
                         const std::string& source, int page_counter, int x, int y, int opacity, int size, int mode,
                         bool bold, bool italic, bool underline, bool strikeout, std::uint32_t colour, int angle,
                         int page_filter, int placement);

// ---------------------------------------------------------------------------
// Filter and distortion actions

int edit_blur(TIXBitmap& page, double radius);
int edit_gaussian_blur(TIXBitmap& page, int intensity);
/// Four-point average at a distance, in place.
int edit_split_blur(TIXBitmap& page, int distance);
int edit_sharpen(TIXBitmap& page, int intensity);
int edit_auto_sharp(TIXBitmap& page);
int edit_unsharp_mask(TIXBitmap& page, int amount);
int edit_color_noise(TIXBitmap& page, int amount);
int edit_mono_noise(TIXBitmap& page, int amount);
/// Wavelet smoothing of block artefacts and sharpening; the texts are read
/// as integers, 100 and 3 when they are none.
int edit_jpeg_repair(TIXBitmap& page, const std::string& strength, const std::string& sharpen);
int edit_fisheye(TIXBitmap& page, int amount);
int edit_twist(TIXBitmap& page, int amount);
int edit_mosaic(TIXBitmap& page, int block);
/// The page repeated as a grid of reduced copies; fails for tiles <= 0.
int edit_tile(TIXBitmap& page, int tiles);
/// Black edges between the colour regions of a reduced copy.
int edit_trace(TIXBitmap& page, int level);
int edit_ripple_random(TIXBitmap& page, int amount);
int edit_ripple_tooth(TIXBitmap& page, int amount);
int edit_ripple_triangle(TIXBitmap& page, int amount);
int edit_spray(TIXBitmap& page, int amount);
/// Finds the first picture inside the page and pastes the second over it;
/// fails when either file is missing or unreadable.
int edit_image_replace(TIXBitmap& page, const std::string& find, const std::string& replacement);

} // namespace tv
