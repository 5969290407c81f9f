// Ghostscript steps for PDF, PostScript, EPS and AI files: measuring,
// counting and testing pages, rewriting, fitting onto paper, rendering one
// page, and the previews that other programs show.
#include "engine/core/declare.h"
#include "engine/core/text_lines.h"

#include "imaging/codecs/codecsupport.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixanalysis.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <fstream>

namespace tv {

namespace {

std::string q(const std::string& path) { return plat::quote_argument(path); }

// gs_safety() has to begin with a blank, because this text is joined straight to the program name.
// The tiffg3 device holds one bit per pixel, and both alpha switches at 1 turn anti-aliasing off.
// As a global it is built before main runs, so gs_safety() must not need another file's globals.
const std::string kMeasure =
    gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiffg3 -dEPSCrop -dGraphicsAlphaBits=1 -dTextAlphaBits=1";

/// Renders `file` with the arguments into a temporary TIFF and hands the
/// loaded image (first page) and its parameters to `use`; false when nothing
/// was rendered.
template <class Use>
bool render_and_load(const std::string& file, const std::string& args, Use use)
{
    const std::string tif = temp_path() + ".tif";
    // args follows the program name without a separator, so it has to begin with a blank. The exit
    // code is not looked at; whether the TIFF exists decides.
    run_and_wait_stoppable(utl_program("pdfpsai.bin") + args + " -sOutputFile=" + q(tif) + " " + q(file));
    plat::sleep_ms(10);
    if (!plat::file_exists(tif))
        return false;
    bool ok = false;
    // An exception from the loader or from use ends here and gives false, but values that use had
    // already set through its captures stay set. The bitmap and reader are gone before the
    // temporary file is deleted.
    try {
        TIXBitmap bmp;
        auto io = TImageIO::CreateFromBitmap(&bmp);
        io->LoadFromFile(tif);
        if (!io->Aborting() && !bmp.IsEmpty()) {
            use(bmp, *io);
            ok = true;
        }
    } catch (...) {
    }
    plat::delete_file(tif);
    return ok;
}

// True means failure: no file stands at destination afterwards. The result rests on that alone, so
// it tells something only when no file was there before the call.
bool rewrite_at_level(const std::string& source, const std::string& destination, const char* level)
{
    run_and_wait_stoppable(utl_program("pdfpsai.bin") + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dCompatibilityLevel=" +
                           level + " -o " + q(destination) + " " + q(source));
    return !plat::file_exists(destination);
}

/// The fitting arguments shared by the paper and the fixed-page forms;
/// `size` is the paper name or the page size.
std::string fit_arguments(const std::string& source, const std::string& destination, const std::string& size)
{
    std::string a = " -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite" + gs_safety() + " -dCompatibilityLevel=\"1.5\""
                    " -dPDFSETTINGS=\"/printer\" -dColorConversionStrategy=/LeaveColorUnchanged"
                    " -dSubsetFonts=true -dEmbedAllFonts=true";
    if (!size.empty())
        a += " " + size;
    // FIXEDMEDIA keeps the document's own page sizes from replacing the chosen one, and PDFFitPage
    // scales the PDF pages to it. With an empty size the fixed medium is Ghostscript's default
    // page.
    a += " -dAutoRotatePages=\"/PageByPage\" -dFIXEDMEDIA -dPDFFitPage -sOutputFile=" + q(destination) + " -f " +
         q(source);
    return a;
}

} // namespace

// An empty string means the page is allowed; any other text is the reason for refusing it. A dpi
// of 0 or less leaves the resolution out of the message.
std::string page_size_refusal(std::int64_t w, std::int64_t h, int dpi)
{
    if (IXWithinPixelBudget(std::max<std::int64_t>(w, 1), std::max<std::int64_t>(h, 1)))
        return {};
    return "the page would be " + std::to_string(w) + " x " + std::to_string(h) + " pixels" +
           (dpi > 0 ? " at " + std::to_string(dpi) + " dpi" : std::string()) + ", more than the " +
           std::to_string(IXPixelBudget()) + " pixels (or " + std::to_string(IXMaxImageSide) +
           " a side) a page may have";
}

// A point is 1/72 inch and halves round up: 595 points at 300 dpi are 2479.17 pixels, which gives
// 2479. Negative sizes give 0. The cap also keeps the cast in range, since converting a double too
// large for 64 bits is undefined.
std::int64_t points_to_pixels(double points, double dpi)
{
    const double px = std::floor(points * dpi / 72.0 + 0.5);
    // Far past any limit is as good as the limit's own refusal.
    return px > 1e15 ? std::int64_t(1e15) : std::int64_t(std::max(px, 0.0));
}

// Binary search for the highest dpi, up to the requested one, at which all pages pass
// page_size_refusal; it relies on pixel counts not shrinking as dpi grows. An empty page list
// returns dpi unchanged. 0 means that even 1 dpi is too much or that dpi was below 1.
int largest_allowed_dpi(const std::vector<std::pair<double, double>>& pages, int dpi)
{
    const auto fits = [&](int d) {
        for (const auto& [w, h] : pages)
            if (!page_size_refusal(points_to_pixels(w, d), points_to_pixels(h, d)).empty())
                return false;
        return true;
    };
    if (dpi < 1 || !fits(1))
        return 0;
    int lo = 1, hi = dpi;  // fits(lo) holds
    while (lo < hi) {
        // Rounds up so that the range shrinks: with lo 4 and hi 5, mid is 5. Rounding down would
        // give 4 and loop forever once fits(4) holds.
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Sizes come back in points, width first: the EndPage code swaps the two stacked values so that
// width is printed before height. The false at its end tells Ghostscript not to put the page out.
// A failed run gives an empty list.
std::vector<std::pair<double, double>> gs_page_sizes(const std::string& file, const std::string& arguments)
{
    // Each page's size is printed as the page ends, on a device that draws
    // nothing; the document runs with Ghostscript's file access restricted.
    static const char* const kPrintSizes = "<< /EndPage { exch pop 2 ne { currentpagedevice /PageSize get aload pop "
                                           "exch = = } if false } bind >> setpagedevice";
    const std::string listing = temp_path() + ".txt";
    run_batch(utl_program("pdfpsai.bin") + " -q" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=nullpage " + arguments + " -c " +
              q(kPrintSizes) + " -f " + q(file) + " > " + q(listing));
    std::vector<std::pair<double, double>> pages;
    TTextLines t;
    if (t.load(listing)) {
        std::vector<double> numbers;
        for (const std::string& line : t.lines) {
            bool ok = false;
            const float v = parse_float_flagged(plat::trim(line), ok);
            if (ok && v >= 0)
                numbers.push_back(v);
        }
        for (size_t i = 0; i + 1 < numbers.size(); i += 2)
            pages.emplace_back(numbers[i], numbers[i + 1]);
    }
    plat::delete_file(listing);
    return pages;
}

// True when showpage or copypage occurs anywhere in the bytes, even in a comment. A file that
// cannot be opened also gives true, so false is given only for a file that was opened and
// searched.
bool postscript_names_page_end(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return true;
    // Read in blocks that overlap by a name's length, so a name cut by a
    // block's end is still found.
    constexpr std::size_t kBlock = 1 << 20, kKeep = 8;
    std::string carry, block(kBlock, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(kBlock));
        const std::string text = carry + block.substr(0, static_cast<std::size_t>(in.gcount()));
        if (text.find("showpage") != std::string::npos || text.find("copypage") != std::string::npos)
            return true;
        carry = text.size() > kKeep ? text.substr(text.size() - kKeep) : text;
    }
    return false;
}

bool gs_draws_nothing(const std::string& file)
{
    // The bounding-box device prints each page's box of marks, "0 0 0 0" for
    // a page without any, and draws nothing itself.
    const std::string listing = temp_path() + ".txt";
    // The bbox device reports on the error stream, so 2>&1 is what brings its lines into the
    // listing.
    run_batch(utl_program("pdfpsai.bin") + " -q" + gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=bbox -f " + q(file) +
              " > " + q(listing) + " 2>&1");
    int pages = 0, empty = 0;
    TTextLines t;
    if (t.load(listing))
        for (const std::string& line : t.lines)
            if (line.rfind("%%BoundingBox:", 0) == 0) {
                // The prefix is 14 characters and must start the line, so the %%HiResBoundingBox
                // line printed for the same page does not count it twice.
                ++pages;
                if (plat::trim(line.substr(14)) == "0 0 0 0")
                    ++empty;
            }
    plat::delete_file(listing);
    // Without the first test a failed run, with 0 pages and 0 empty ones, would pass as drawing
    // nothing.
    return pages > 0 && empty == pages;
}

// Measures the first page only. Returns 0 when it cannot be rendered or is too large even at 1
// dpi.
int content_width_mm(const std::string& file)
{
    // Measured at 300 dpi, or at less where the first page would be too large.
    int dpi = 300;
    const auto pages = gs_page_sizes(file, "-dEPSCrop -dFirstPage=1 -dLastPage=1");
    if (!pages.empty())
        dpi = largest_allowed_dpi({pages.front()}, dpi);
    if (dpi < 1)
        return 0;
    int mm = 0;
    render_and_load(file, std::string(kMeasure) + " -dFirstPage=1 -dLastPage=1 -r" + std::to_string(dpi),
                    [&](TIXBitmap& bmp, TImageIO&) {
                        auto proc = TImageProc::CreateFromBitmap(&bmp);
                        proc->AutoCrop(10, TRGB{255, 255, 255}, true);
                        // The width left after the crop, converted at the dpi really used: 1181
                        // pixels at 300 dpi are 99.99 mm, rounded to 100.
                        mm = static_cast<int>(std::lround(bmp.Width() * 25.4 / dpi));
                    });
    return mm;
}

// The output name has no page number pattern, so the pages go into one TIFF whose image count is
// the page count. A failed render leaves the answer at 1.
int gs_page_count(const std::string& file)
{
    int pages = 1;
    render_and_load(file, kMeasure + " -r10", [&](TIXBitmap&, TImageIO& io) {
        pages = io.Params().TIFF_ImageCount();
    });
    return pages;
}

// At 72 dpi one pixel is one point. Where nothing can be rendered the answer is false, so
// pdf_remove_blank_pages keeps such a page.
bool pdf_page_is_blank(const std::string& file, int accuracy)
{
    bool blank = false;
    render_and_load(file,
                    gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiffg3 -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -r72",
                    [&](TIXBitmap& bmp, TImageIO&) { blank = page_is_blank(bmp, accuracy); });
    return blank;
}

bool page_is_blank(TIXBitmap& bitmap, int accuracy)
{
    if (bitmap.IsEmpty())
        return false;
    // The test works on a thresholded copy; the caller's page stays as it is.
    TIXBitmap work;
    work.Assign(&bitmap);
    auto proc = TImageProc::CreateFromBitmap(&work);
    proc->Contrast(100);
    proc->ConvertToBWThreshold(-1);
    TIXHistogram hist{};
    proc->GetHistogram(&hist);
    const double area = static_cast<double>(work.Width()) * work.Height();
    const double black = hist[0].Gray / area * 100.0;
    const double white = hist[255].Gray / area * 100.0;
    // Taking the rarer colour makes an all-black page as blank as an all-white one.
    const double m = std::min(black, white);
    // 100 for a page without minority pixels, 27 at 1 %, -300 at half and half.
    const double score = std::nearbyint(400.0 * std::pow((50.0 - m) / 50.0, 10.0) - 300.0);
    // A higher accuracy asks for a cleaner page: 0.5 % minority pixels score 62, which is blank at
    // accuracy 60 but not at 70.
    return score >= accuracy;
}

bool pdf_rewrite_12(const std::string& source, const std::string& destination)
{
    return rewrite_at_level(source, destination, "1.2");
}

bool pdf_rewrite_13(const std::string& source, const std::string& destination)
{
    return rewrite_at_level(source, destination, "1.3");
}

bool pdf_rewrite_14(const std::string& source, const std::string& destination)
{
    return rewrite_at_level(source, destination, "1.4");
}

bool pdf_rewrite_15(const std::string& source, const std::string& destination)
{
    return rewrite_at_level(source, destination, "1.5");
}

// Returns true on failure. paper is an index into names, so the order of that table must stay: 4
// gives a4, 8 gives letter. A number outside 0 to 11 sends no size.
bool gs_pdf_to_paper(const std::string& source, const std::string& destination, int paper)
{
    static const char* names[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "b5", "letter", "legal", "ledger", "11x17"};
    const std::string size = paper >= 0 && paper <= 11 ? std::string("-sPAPERSIZE=") + names[paper] : std::string();
    run_and_wait_stoppable(utl_program("pdfpsai.bin") + fit_arguments(source, destination, size));
    return !plat::file_exists(destination);
}

bool gs_fit_pdf_to_page(const std::string& source, const std::string& destination, int width_pt, int height_pt)
{
    run_batch(utl_program("gswin32c.exe") +
              fit_arguments(source, destination,
                            "-dDEVICEWIDTHPOINTS=" + std::to_string(width_pt) +
                                " -dDEVICEHEIGHTPOINTS=" + std::to_string(height_pt)));
    return !plat::file_exists(destination);
}

// An exception becomes true, the same answer as a missing output file, so callers have one failure
// value to test.
bool gs_rasterize_page(const std::string& source, const std::string& destination, int page, int dpi)
{
    try {
        const std::string p = std::to_string(page);
        run_and_wait_stoppable(utl_program("pdfpsai.bin") + " -dFirstPage=" + p + " -dLastPage=" + p +
                               gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -r" + std::to_string(dpi) +
                               " -sCompression=lzw -sOutputFile=" + q(destination) + " " + q(source));
        return !plat::file_exists(destination);
    } catch (...) {
        return true;
    }
}

// Renders a small JPEG, has exiftool write an XMP file with a placeholder image, puts the JPEG's
// base64 text in its place and copies the tags into file. It returns 0 even when a step failed and
// no thumbnail was added.
int add_xmp_thumbnail(const std::string& file)
{
    const std::string jpg = temp_path() + ".jpg";
    const std::string xmp = temp_path() + ".xmp";
    run_and_wait_stoppable(utl_program("pdfpsai.bin") + gs_safety() +
                           " -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=jpeg -dGraphicsAlphaBits=4 -dTextAlphaBits=1 -r36"
                           " -sOutputFile=" +
                           q(jpg) + " " + q(file));
    int width = 0, height = 0;
    if (plat::file_exists(jpg)) {
        try {
            TIXBitmap bmp;
            auto io = TImageIO::CreateFromBitmap(&bmp);
            io->LoadFromFile(jpg);
            if (!io->Aborting() && !bmp.IsEmpty()) {
                auto proc = TImageProc::CreateFromBitmap(&bmp);
                proc->Resample(160, -1, rfTriangle);
                io->SaveToFile(jpg);
                width = bmp.Width();
                height = bmp.Height();
            }
        } catch (...) {
        }
    }
    // The placeholder sss keeps the picture data off the command line. The XMP file holds it in
    // base64, in the line searched for below.
    run_and_wait_stoppable(utl_program("exiftool.exe") + " " +
                           q("-xmp:Thumbnails={Width=" + std::to_string(width) + ",Height=" + std::to_string(height) +
                             ",Format=JPEG,Image=sss}") +
                           " " + q(xmp));
    if (plat::file_exists(jpg) && plat::file_exists(xmp)) {
        TTextLines t;
        const auto bytes = plat::read_file_bytes(jpg);
        if (bytes && t.load(xmp)) {
            std::string b64;
            base64_encode_bytes(*bytes, b64);
            for (std::string& line : t.lines)
                if (plat::trim(line) == "<xmpGImg:image>c3Nz") {
                    // The matched line ends right after the data, so the closing tag stands on a
                    // later line and must not be added here.
                    line = "<xmpGImg:image>" + b64;
                    break;
                }
            t.save(xmp);
            run_and_wait_stoppable(utl_program("exiftool.exe") + " -TagsFromFile " + q(xmp) + " -all:all " + q(file));
            // Exiftool keeps the unchanged file under this name when it writes, and it would
            // otherwise stay beside the input.
            plat::delete_file(file + "_original");
        }
    }
    plat::delete_file(jpg);
    plat::delete_file(xmp);
    return 0;
}

int add_eps_preview(const std::string& file)
{
    const std::string tif = temp_path() + ".tif";
    run_and_wait_stoppable(utl_program("pdfpsai.bin") + gs_safety() +
                           " -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=tiff12nc -sCompression=lzw"
                           " -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -r36 -sOutputFile=" +
                           q(tif) + " " + q(file));
    if (!plat::file_exists(tif))
        return 0;
    const std::string eps = temp_path() + ".eps";
    run_and_wait_stoppable(utl_program("epstool.exe") + " --add-user-preview " + q(tif) + " " + q(file) + " " + q(eps));
    if (plat::file_exists(eps)) {
        // The preview goes into a new file first, so when epstool makes nothing the EPS stays as
        // it was.
        plat::copy_file(eps, file);
        plat::delete_file(eps);
    }
    plat::delete_file(tif);
    return 0;
}

// Rewrites file in place, and only once the converter has made its output. Returns 0 on success
// and 1 on failure, unlike the bool functions above, where true is failure.
int ps_level2(const std::string& file, int density)
{
    if (!plat::file_exists(file))
        return 1;
    const std::string ext = file_ext_lower(file);
    const std::string out = temp_path() + ext;
    run_batch_in_folder(utl_program("convert.bin") + " -density " + std::to_string(density) + " -compress lzw " +
                            q(file) + " " + (ext == ".eps" ? "eps2:" : "ps2:") + q(out),
                        app_path() + "utl/");
    if (!plat::file_exists(out))
        return 1;
    const bool copied = plat::copy_file(out, file);
    plat::delete_file(out);
    return copied ? 0 : 1;
}

} // namespace tv
