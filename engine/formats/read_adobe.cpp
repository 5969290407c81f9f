// PDF, PostScript, EPS and Illustrator pages through Ghostscript.
#include "engine/formats/read_adobe.h"

#include "engine/core/declare.h"
#include "engine/core/main_settings.h"
#include "engine/formats/qelread.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/imageproc.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>
#include <memory>
#include <vector>

namespace tv {

namespace {

// Renders page-description files into one TIFF by running Ghostscript as an external program.
// adobe_read first settles which file to draw and at what resolution, then takes the colour class
// from the settings or from a 16 dpi preview made by get_colors. Whole PDFs are drawn in page
// ranges on several threads, while other inputs take a single run. Runs pass through run_gs, which
// shares one process-wide set of slots, and numbered page files are joined in order by
// PageCollector. Success is judged by whether the output file exists at the end.
std::string q(const std::string& path) { return plat::quote_argument(path); }

std::string gs_program() { return utl_program("pdfpsai.bin") + " "; }

/// Halves to even, as every rounding of the page sizes.
int round_even(double v) { return static_cast<int>(std::nearbyint(v)); }

/// Rendering files may run Ghostscript for several pages at once; all workers
/// together start no more runs than the machine has processors.
class RunSlots {
public:
    // The local static is built once, on first use, even when several threads arrive together, so
    // the whole process counts against the same slots.
    static RunSlots& instance()
    {
        static RunSlots slots;
        return slots;
    }
    void acquire()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is tested under the lock before and after waiting, so a spurious wake-up
        // cannot take a slot that is not there.
        ready_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++free_;
        }
        // Notified after the inner scope has dropped the lock, so the woken thread does not at
        // once block on the mutex. One slot came free, so one waiter is enough.
        ready_.notify_one();
    }
    int size() const { return size_; }

private:
    // The minimum of 1 matters: with no slots at all, acquire() would wait forever.
    RunSlots() : size_(std::max(1, cpu_count())), free_(size_) {}
    std::mutex mutex_;
    std::condition_variable ready_;
    // Must stay declared before free_, which is initialised from it; members are initialised in
    // declaration order, not in the order of the constructor's list.
    int size_;
    int free_;
};

/// Ghostscript's exit code.
int run_gs(const std::string& arguments)
{
    // The calling thread blocks until a slot is free. It must not already hold one: on a machine
    // with a single slot it would then wait for itself.
    RunSlots& slots = RunSlots::instance();
    slots.acquire();
    int rc = 0;
    try {
        rc = run_and_wait_stoppable(gs_program() + arguments);
    } catch (...) {
        // The slot goes back on the exception path too. A lost slot would lower the limit for the
        // rest of the process, and losing the last would stop later runs from starting.
        slots.release();
        throw;
    }
    slots.release();
    return rc;
}

// 0 means there is no readable file yet, which PageCollector takes as the sign to create it. A
// file that loads counts as at least one page, even when the parameters report no TIFF images.
int tiff_page_count(TImageIO& io, const std::string& file)
{
    if (!plat::file_exists(file))
        return 0;
    try {
        io.ParamsFromFile(file);
        return std::max(1, static_cast<int>(io.Params().TIFF_ImageCount()));
    } catch (const std::exception&) {
        return 0;
    }
}

/// Colour class of one preview page by its colour count: many colours are
/// RGB, a grey page is black and white with under five, else grey.
int page_class(TIXBitmap& page, int colours)
{
    // Past 400 colours the grey test is not needed. Below that, a grey page with 4 colours gives
    // 1, a grey page with 5 gives 8, and a page that is not grey gives 24 however few colours it
    // has.
    if (colours > 400)
        return 24;
    if (page.IsGrayScale())
        return colours < 5 ? 1 : 8;
    return 24;
}

// Goes first in an argument list, so it has no leading space; gs_program() already ends with one.
// The other argument helpers begin with a space instead.
std::string font_arguments()
{
    const std::string f = fonts_folder();
    return "-sCIDFSubstPath=" + q(f) + " -sCIDFSubstFont=" + q("arial.ttf") + " -sFONTPATH=" + q(f);
}

// A blank or all-space setting yields an empty string, so the result can be appended without a
// test.
std::string font_path_argument(const AdobeSettings& s)
{
    const std::string path = plat::trim(s.font_path);
    return path.empty() ? std::string() : " -sFONTPATH=" + q(path);
}

// Devices for page files that PageCollector reads back and writes again. A class outside the four
// adds no device argument.
const char* page_loop_device(int color_class)
{
    switch (color_class) {
    case 1: return " -sDEVICE=tiffg4";
    case 8: return " -sDEVICE=tiffgray";
    case 24: return " -sDEVICE=tiff24nc";
    case 32: return " -sDEVICE=tiff32nc";
    default: return "";
    }
}

// Here Ghostscript writes the finished output itself, so the grey and colour devices are asked for
// LZW; the fax device of class 1 already compresses with Group 4.
const char* single_run_device(int color_class)
{
    switch (color_class) {
    case 1: return " -sDEVICE=tiffg4";
    case 8: return " -sDEVICE=tiffgray -sCompression=lzw";
    case 24: return " -sDEVICE=tiff24nc -sCompression=lzw";
    case 32: return " -sDEVICE=tiff32nc -sCompression=lzw";
    default: return "";
    }
}

/// Appends numbered page files to a TIFF in their order, a run of them at a
/// time, so pages can be taken while later ones are still being rendered.
class PageCollector {
public:
    // Pages are added behind those already in an existing output file, because the count starts
    // from what that file holds.
    PageCollector(std::string prefix, std::string ext, std::string out, bool keep_alpha, int color_class)
        : prefix_(std::move(prefix)), ext_(std::move(ext)), out_(std::move(out)), keep_alpha_(keep_alpha),
          color_class_(color_class), io_(TImageIO::CreateFromBitmap(&page_))
    {
        // The count is kept here: reading it back from the growing file for
        // each page would read it again and again.
        pages_ = tiff_page_count(*io_, out_);
    }
    /// Takes the next pages up to `last` (all when negative), stopping at the
    /// first missing one.
    void take(int last = -1)
    {
        // next_ survives between calls, so each call resumes where the last one stopped. After
        // take(16) has found its 16 pages next_ is 17, and a later take(16) does nothing.
        for (; last < 0 || next_ <= last; ++next_) {
            const std::string name = prefix_ + zero_pad(next_, 5) + ext_;
            // Returns without advancing next_, so a page that is not there yet is tried again by
            // the next call. A page that add() could not use is passed over for good.
            if (!plat::file_exists(name))
                return;
            add(name);
        }
    }
    // Tells only that there is an output file, not that every page reached it.
    int result() const { return plat::file_exists(out_) ? 0 : 1; }

private:
    void add(const std::string& name)
    {
        try {
            // One io object serves all the pages, so the abort flag and image index are reset
            // before each load; a flag left over from a bad page would make the following ones be
            // skipped.
            io_->SetAborting(false);
            io_->Params().SetImageIndex(0);
            io_->LoadFromFile(name);
            if (io_->Aborting() || page_.IsEmpty())
                return;
            // Transparency is flattened onto white before any colour conversion, so clear areas
            // become paper.
            if (!keep_alpha_ && page_.HasAlphaChannel())
                page_.RemoveAlphaChannel(true, clWhite);
            TIOParamBlock& p = io_->Params();
            p.SetTIFF_PhotometInterpret(ioTIFF_RGB);
            p.SetTIFF_Compression(ioTIFF_UNCOMPRESSED);
            auto proc = TImageProc::CreateFromBitmap(&page_);
            // Kept alpha outranks the colour class: a page of class 1 that has an alpha channel is
            // still stored as four samples of 8 bits. A page without one falls through to its
            // class.
            if (keep_alpha_ && page_.HasAlphaChannel()) {
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(4);
            } else if (color_class_ == 1) {
                proc->ConvertToBWThreshold(-1);
                p.SetBitsPerSample(1);
                p.SetSamplesPerPixel(1);
            } else if (color_class_ == 8) {
                proc->ConvertToGray();
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(1);
            } else if (color_class_ == 32) {
                p.SetTIFF_PhotometInterpret(ioTIFF_CMYK);
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(4);
            } else {
                p.SetBitsPerSample(8);
                p.SetSamplesPerPixel(3);
            }
            if (pages_ > 0) {
                // The image index counts from 0, so the number of pages already present is the
                // position just past the last: with 3 pages in the file the new one goes in at
                // index 3.
                p.SetTIFF_ImageIndex(pages_);
                // The count moves only after a successful insert, so a failed page leaves no gap
                // in the indices.
                if (io_->InsertToFileTIFF(out_) > 0 && !io_->Aborting())
                    ++pages_;
            } else {
                io_->SaveToFile(out_);
                if (!io_->Aborting() && plat::file_exists(out_))
                    pages_ = 1;
            }
        } catch (const std::exception&) {
            // A page that cannot be read or added is left out; the next follows.
        }
    }

    std::string prefix_, ext_, out_;
    bool keep_alpha_;
    int color_class_;
    // Declared before io_, which is created on its address and must be destroyed first.
    TIXBitmap page_;
    std::unique_ptr<TImageIO> io_;
    int pages_ = 0;
    int next_ = 1;
};

int collect_pages(const std::string& prefix, const std::string& ext, const std::string& out, bool keep_alpha,
                  int color_class)
{
    PageCollector collector(prefix, ext, out, keep_alpha, color_class);
    collector.take();
    return collector.result();
}

} // namespace

// Takes a copy that callers may change freely. Without settings the defaults of the struct apply.
// least_zoom has no counterpart here and stays 0 until a reader sets it.
AdobeSettings AdobeSettings::of(const TMainSettings* settings)
{
    AdobeSettings s;
    if (!settings)
        return s;
    s.res = settings->adobe_res;
    s.color_res = settings->adobe_color_res;
    s.aa = settings->adobe_aa;
    s.alpha = settings->adobe_alpha;
    s.extract_images = settings->adobe_extract_images;
    s.font_path = settings->adobe_font_path;
    s.pages_limit = settings->pages_limit;
    s.v2r_improve = settings->v2r_improve;
    s.v2r_formats = settings->v2r_formats;
    s.v2r_width = settings->v2r_width;
    s.v2r_height = settings->v2r_height;
    s.v2r_line_width = settings->v2r_line_width;
    return s;
}

bool is_pdf(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    std::getline(in, line);
    // The carriage return of a Windows line end is removed before the length test, so a bare
    // "%PDF" line counts as 4 characters and fails, while "%PDF-1.4" passes.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() > 4 && plat::lower_ascii(line.substr(0, 4)) == "%pdf";
}

// `res` is read and may be written, so callers must not build a resolution argument before this
// returns. When no preview can be made or read the answer is 24, the class that loses no colour.
int get_colors(const std::string& file, bool file_is_pdf, bool every_page, int& res, int* pages)
{
    if (pages)
        *pages = 0;
    const std::string base =
        gs_safety() + " -dBATCH -dNOPAUSE -sDEVICE=tiff24nc -dEPSCrop -dGraphicsAlphaBits=1 -dTextAlphaBits=1";
    // The exit code is not looked at; whether a preview file appeared decides instead.
    const auto render = [&](const std::string& pages, const std::string& preview) {
        run_gs(base + pages + " -r16 -sOutputFile=" + q(preview) + " " + q(file));
    };
    std::vector<std::string> previews;
    if (file_is_pdf && every_page) {
        // A long document is previewed in runs of kRange pages, several at
        // once, until a run comes back short.
        constexpr int kRange = 16;
        const int slots = RunSlots::instance().size();
        TImageIO counter;
        bool more = true;
        // The first wave is one range, so a short document costs one run. With 4 slots and 40
        // pages, wave 0 previews 1-16 and wave 1 starts at 17, 33, 49 and 65. The range from 33
        // holds 8 pages and ends the search, and the count is 16 + 16 + 8 = 40.
        for (int first = 1, wave = 0; more; ++wave) {
            const int ranges = wave == 0 ? 1 : slots;
            std::vector<std::string> names;
            std::vector<std::thread> runs;
            std::vector<std::string> heard(static_cast<size_t>(ranges));
            for (int i = 0; i < ranges; ++i, first += kRange) {
                names.push_back(temp_path() + "_" + std::to_string(i) + ".tif");
                // i, first and the name are copied because the loop changes them and `names` may
                // move its strings as it grows. The rest is held by reference, which is sound
                // because the threads are joined before the wave ends. An exception leaving a
                // thread would end the program, hence the catch.
                runs.emplace_back([&, i, first, name = names.back()] {
                    try {
                        render(" -dFirstPage=" + std::to_string(first) + " -dLastPage=" +
                                   std::to_string(first + kRange - 1),
                               name);
                    } catch (...) {
                        // No preview of these pages; the ones before stand.
                    }
                    // Picked up on the thread that ran the tool and handed over through its own
                    // element of `heard`, so no lock is needed; the calling thread records it
                    // after the join.
                    heard[static_cast<size_t>(i)] = tool_complaint();
                });
            }
            for (std::thread& t : runs)
                t.join();
            // The first range's complaint: later ones may only have run past
            // the last page.
            for (const std::string& h : heard)
                if (!h.empty()) {
                    note_tool_complaint(h);
                    break;
                }
            for (const std::string& name : names) {
                // After a missing or short range the later previews are deleted and not counted,
                // so `previews` holds an unbroken run from page 1.
                if (!more || !plat::file_exists(name)) {
                    more = false;
                    plat::delete_file(name);
                    continue;
                }
                previews.push_back(name);
                const int run = tiff_page_count(counter, name);
                if (pages)
                    *pages += run;
                more = run == kRange;
            }
        }
    } else {
        // A PDF is judged by page 1 alone here; other files get no page range. The page count
        // reported to the caller stays 0.
        previews.push_back(temp_path() + ".tif");
        render(file_is_pdf ? " -dFirstPage=1 -dLastPage=1" : "", previews.back());
    }
    plat::sleep_ms(10);
    if (previews.empty() || !plat::file_exists(previews.front())) {
        for (const std::string& name : previews)
            plat::delete_file(name);
        return 24;
    }
    int color_class = 24;
    try {
        TIXBitmap page;
        auto io = TImageIO::CreateFromBitmap(&page);
        io->Params().SetImageIndex(0);
        io->LoadFromFile(previews.front());
        if (!io->Aborting() && !page.IsEmpty()) {
            // Width and height are in pixels at 16 dpi, so sum * res / 16 is the sum at the wanted
            // resolution. A preview of 3000 by 2000 at 300 dpi gives 93750, over the limit, and
            // res becomes 300 * 70000 / 93750 = 224. The cast keeps the product from overflowing
            // an int.
            const long long a = static_cast<long long>(page.Width() + page.Height()) * res;
            if (a / 16 > 70000)
                res = round_even(res * 70000.0 / static_cast<double>(a / 16));
            auto proc = TImageProc::CreateFromBitmap(&page);
            color_class = page_class(page, proc->CalcImageNumColors());
            // Every page counts: the class is the richest any page needs, so
            // a colour page after a grey one keeps its colours.
            bool readable = true;
            // Stops as soon as 24 is reached, as nothing richer can follow. The first preview
            // starts at index 1 because its first page has just been classed.
            for (size_t f = 0; f < previews.size() && readable && color_class < 24; ++f) {
                const int pages = tiff_page_count(*io, previews[f]);
                for (int i = f == 0 ? 1 : 0; i < pages && color_class < 24; ++i) {
                    io->Params().SetImageIndex(i);
                    io->LoadFromFile(previews[f]);
                    if (io->Aborting() || page.IsEmpty()) {
                        readable = false;
                        break;
                    }
                    color_class = std::max(color_class, page_class(page, proc->CalcImageNumColors()));
                }
            }
        }
    } catch (const std::exception&) {
        // The class reached so far stands.
    }
    for (const std::string& name : previews)
        plat::delete_file(name);
    return color_class;
}

int collect_png_pages(const std::string& prefix, const std::string& out, bool keep_alpha, int color_class)
{
    return collect_pages(prefix, ".png", out, keep_alpha, color_class);
}

int collect_tif_pages(const std::string& prefix, const std::string& out, bool keep_alpha, int color_class)
{
    return collect_pages(prefix, ".tif", out, keep_alpha, color_class);
}

int TQelRead::adobe_read(int vector_zoom)
{
    return adobe_read(vector_zoom, AdobeSettings::of(pSettings));
}

// Draws s_file into o_file and returns 0 when o_file exists afterwards. s_file may be replaced by
// a temporary PDF on the way, so callers should not expect it to keep its value.
int TQelRead::adobe_read(int vector_zoom, const AdobeSettings& s)
{
    const std::string pages_folder = temp_path();
    // Zoom is in percent and the division drops the fraction: 150 at 300 dpi gives 450.
    int r = vector_zoom * s.res / 100;
    std::string ext = file_ext_lower(s_file);
    // Cleared first, so that a name left by an earlier call is not taken for a file of this one.
    improve_temp_pdf.clear();
    bool improved_here = false;

    const std::string bare_ext = ext.size() > 1 ? ext.substr(1) : ext;
    if (!read_temp && s.v2r_improve && !bare_ext.empty() && s.v2r_formats.find(bare_ext) != std::string::npos) {
        const std::string fitted = temp_path() + ".pdf";
        // The wanted size is in pixels at 300 dpi and a point is 1/72 inch, so 2480 by 3508
        // becomes 595 by 842 points. Drawing at r = 300 below brings the pixel size back.
        gs_fit_pdf_to_page(s_file, fitted, round_even(s.v2r_width * 72.0 / 300.0),
                           round_even(s.v2r_height * 72.0 / 300.0));
        if (plat::file_exists(fitted)) {
            const std::string thin = temp_path() + ".pdf";
            pdf_thin_lines(fitted, thin, s.v2r_line_width);
            plat::delete_file(fitted);
            if (plat::file_exists(thin)) {
                s_file = thin;
                // This file is still in use when the method is left, so its name is kept here and
                // it is not deleted in this method.
                improve_temp_pdf = thin;
            }
        }
        r = 300;
        improved_here = true;
    }

    if (ext == ".pdf" && s.extract_images)
        return extract_pdf_images();

    std::string nva_pdf;
    if (ext == ".nva") {
        nva_pdf = temp_path() + ".pdf";
        // Run inside the tool folder because the script is named without a path.
        run_batch_in_folder(utl_program("sed.bin") + " -b -f nva2pdf.sed " + q(s_file) + " > " + q(nva_pdf),
                            apppath + "utl/");
        // The redirection makes the file even when the editor fails.
        if (plat::file_size_of(nva_pdf) <= 0) {
            plat::delete_file(nva_pdf);
            return 1;
        }
        // From here on the converted file follows the PDF path. nva_pdf stays non-empty, which is
        // what the later clean-up tests before deleting it.
        s_file = nva_pdf;
        ext = ".pdf";
    }

    // How large the pages will be is settled before any is drawn.
    {
        // Sizes are measured with the same cropping and page limits as the drawing, so a PDF is
        // not refused for pages beyond the limit.
        std::string args = ext == ".pdf" || ext == ".pdp" ? std::string() : std::string("-dEPSCrop");
        if (only_first_page)
            args += " -dFirstPage=1 -dLastPage=1";
        else if (ext == ".pdf" && s.pages_limit >= 1)
            args += " -dFirstPage=1 -dLastPage=" + std::to_string(s.pages_limit);
        const auto pages = gs_page_sizes(s_file, args);
        // With no sizes known the asked resolution stands and nothing is refused.
        const int allowed = pages.empty() ? r : largest_allowed_dpi(pages, r);
        // With least_zoom 100 and res 300 the floor is 300 dpi. If 900 was asked, an allowed 500
        // is used, while an allowed 200 is refused. Without a least zoom, or after fitting to a
        // page, the floor is r itself and any reduction is refused.
        const int least = s.least_zoom > 0 && !improved_here ? std::max(1, s.least_zoom * s.res / 100) : r;
        if (allowed < r && allowed >= least) {
            r = allowed;
        } else if (allowed < r) {
            const int asked = std::min(least, r);
            for (const auto& [w, h] : pages) {
                // Reported at the lowest resolution that would have been accepted, for the first
                // page that yields a message.
                error_text = page_size_refusal(points_to_pixels(w, asked), points_to_pixels(h, asked), asked);
                if (!error_text.empty())
                    break;
            }
            if (!nva_pdf.empty())
                plat::delete_file(nva_pdf);
            return 1;
        }
    }

    const bool source_is_pdf = ext != ".ai" && is_pdf(s_file);
    // The colour choice depends on the file and the settings only, so one
    // preview serves every run of this call.
    int color_class = 0;
    int previewed_pages = 0;  // known from an every-page preview, else 0
    bool chosen = false;
    // Must run before r goes into any argument string: get_colors takes r by reference and may
    // lower it. A fixed class from the settings skips the preview and leaves r alone.
    const auto colour_choice = [&] {
        if (chosen)
            return;
        chosen = true;
        if (s.color_res != 0 && s.color_res != 2)
            color_class = s.color_res;
        else
            color_class = get_colors(s_file, source_is_pdf, s.color_res == 2, r, &previewed_pages);
    };
    const std::string aa_both = s.aa ? " -dGraphicsAlphaBits=4 -dTextAlphaBits=4" : " -dGraphicsAlphaBits=1 -dTextAlphaBits=1";

    if (ext == ".pdf" && !only_first_page) {
        plat::force_directories(pages_folder);
        colour_choice();
        // The name has to match what PageCollector looks for: the folder, five digits and the
        // extension.
        const auto page_file = [&](int k) {
            return pages_folder + "/" + zero_pad(k, 5) + (s.alpha ? ".png" : ".tif");
        };
        const std::string page_ext = s.alpha ? ".png" : ".tif";
        const auto range_args = [&](int first, int last, const std::string& output) {
            std::string a = font_arguments() + gs_safety() + " -dBATCH -dNOPAUSE -dFirstPage=" + std::to_string(first) +
                            " -dLastPage=" + std::to_string(last);
            a += s.alpha ? std::string(" -sDEVICE=pngalpha") : std::string(page_loop_device(color_class));
            a += font_path_argument(s) + aa_both + " -r" + std::to_string(r) + " -sOutputFile=" + q(output) + " " +
                 q(s_file);
            return a;
        };
        // Pages render in runs of up to kRange pages, several runs at a time;
        // each run's pages are renamed to their page numbers. The document
        // ends at the first page that no run wrote, so a run past the end
        // costs only its start. The first wave is one run, as a short document
        // needs no more, unless the preview counted the pages already.
        constexpr int kRange = 16;
        // Atomic because several run threads may set it at once.
        std::atomic<bool> failed{false};
        PageCollector collector(pages_folder + "/", page_ext, o_file, s.alpha, color_class);
        const int slots = RunSlots::instance().size();
        bool more = true;
        int waves = 0;
        for (int first = 1; more;) {
            // Rounds up: 40 previewed pages need 3 runs, so the first wave starts up to 3. With no
            // count it is 0, and the first wave is a single run.
            const int known_runs = (previewed_pages + kRange - 1) / kRange;
            const int ranges = waves++ > 0 ? slots : known_runs > 1 ? std::min(slots, known_runs) : 1;
            std::vector<std::pair<int, int>> wave;
            for (int i = 0; i < ranges; ++i) {
                const int a = first + i * kRange;
                int b = a + kRange - 1;
                if (s.pages_limit >= 1)
                    b = std::min(b, s.pages_limit);
                // With a limit of 20 the runs are 1-16 and 17-20; a third would start at 33, past
                // its own end, and is not made.
                if (b < a)
                    break;
                wave.emplace_back(a, b);
            }
            if (wave.empty())
                break;
            std::vector<std::thread> runs;
            std::vector<std::string> heard(wave.size());
            for (size_t w = 0; w < wave.size(); ++w)
                runs.emplace_back([&, w, a = wave[w].first, b = wave[w].second] {
                    // Ghostscript numbers its output from 1 in each run, so the run's first page
                    // goes into the name to keep parallel runs apart. Page 18 of the run from 17
                    // appears as r00017_00002 and is renamed to 00018. The "r" keeps unfinished
                    // files out of the collector's sight.
                    const std::string pattern = pages_folder + "/r" + zero_pad(a, 5) + "_%05d" + page_ext;
                    try {
                        // A run that failed (a file-size limit, a crash, a
                        // stop) may have written its last page only in part.
                        if (run_gs(range_args(a, b, pattern)) != 0)
                            failed = true;
                    } catch (...) {
                        // A run that cannot start writes no page; that ends the document.
                    }
                    heard[w] = tool_complaint();
                    for (int k = a; k <= b; ++k) {
                        const std::string made =
                            pages_folder + "/r" + zero_pad(a, 5) + "_" + zero_pad(k - a + 1, 5) + page_ext;
                        if (plat::file_exists(made))
                            plat::rename_file(made, page_file(k));
                    }
                });
            // The pages of the runs before are taken meanwhile.
            collector.take(first - 1);
            for (std::thread& t : runs)
                t.join();
            // The first range's complaint: later ones may only have run past
            // the last page.
            for (const std::string& h : heard)
                if (!h.empty()) {
                    note_tool_complaint(h);
                    break;
                }
            const int last = wave.back().second;
            for (int k = first; k <= last; ++k)
                if (!plat::file_exists(page_file(k))) {
                    more = false;
                    for (int j = k + 1; j <= last; ++j)
                        plat::delete_file(page_file(j));
                    break;
                }
            if (s.pages_limit >= 1 && last >= s.pages_limit)
                more = false;
            if (failed)
                more = false;
            first = last + 1;
        }
        // Collects the last wave, which had no later wave to be taken during.
        if (!failed)
            collector.take();
        delete_tree(pages_folder);
        // Pages of earlier waves may already be in the output, so it is removed as a whole and the
        // document fails instead of ending short.
        if (failed)
            plat::delete_file(o_file);
    } else if (ext != ".pdp" && ext != ".ai" && (ext != ".pdf" || !only_first_page)) {
        std::string a = gs_safety() + " -dBATCH -dNOPAUSE -dEPSCrop";
        if (only_first_page)
            a += " -dFirstPage=1 -dLastPage=1";
        colour_choice();
        // Pages are drawn as PNG with alpha whatever the settings say; the collector flattens them
        // when alpha is not wanted and converts them to the colour class.
        const std::string pattern = pages_folder + "/%05d.png";
        plat::force_directories(pages_folder);
        a += " -sDEVICE=pngalpha" + font_path_argument(s);
        a += s.aa ? " -dGraphicsAlphaBits=4 -dTextAlphaBits=4" : " -dGraphicsAlphaBits=4 -dTextAlphaBits=1";
        a += " -r" + std::to_string(r) + " -sOutputFile=" + q(pattern) + " " + q(s_file);
        if (run_gs(a) == 0)
            collect_png_pages(pages_folder + "/", o_file, s.alpha, color_class);
        delete_tree(pages_folder);
    } else {
        // Ghostscript is the fallback here: an Illustrator file without a PDF header goes to
        // uniconvertor_read first, and only a non-zero result leads on to the run below.
        int result = 1;
        if (ext == ".ai" && !is_pdf(s_file))
            result = uniconvertor_read();
        if (result != 0) {
            std::string a = font_arguments() + gs_safety() + " -dBATCH -dNOPAUSE";
            if (only_first_page)
                a += " -dFirstPage=1 -dLastPage=1";
            if (ext == ".ai")
                a += " -dEPSCrop";
            colour_choice();
            // Smoothed edges need grey levels, which a one-bit device cannot hold.
            if (color_class == 1 && s.aa)
                color_class = 8;
            std::string output = o_file;
            if (s.alpha) {
                plat::force_directories(pages_folder);
                output = pages_folder + "/%05d.png";
                a += " -sDEVICE=pngalpha";
            } else {
                a += single_run_device(color_class);
            }
            a += font_path_argument(s) + aa_both + " -r" + std::to_string(r) + " -sOutputFile=" + q(output) + " " +
                 q(s_file);
            const int rc = run_gs(a);
            if (s.alpha) {
                if (rc == 0)
                    collect_png_pages(pages_folder + "/", o_file, s.alpha, color_class);
                delete_tree(pages_folder);
            }
            // A failed run may have left part of a file, which the existence test at the end would
            // take for success.
            if (rc != 0)
                plat::delete_file(o_file);
        }
    }
    if (!nva_pdf.empty())
        plat::delete_file(nva_pdf);
    return plat::file_exists(o_file) ? 0 : 1;
}

int TQelRead::extract_pdf_images()
{
    const std::string folder = temp_path();
    plat::force_directories(folder);
    run_and_wait_stoppable(utl_program("extract.bin") + "  " + q(s_file) + " " + q(folder + "/tmp"));
    try {
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        static const char* const kExts[] = {".ppm", ".pbm", ".jpg"};
        // The images are numbered with three digits from 000, and the first number found under
        // none of the extensions ends the search. One that cannot be loaded is skipped without
        // ending it.
        for (int n = 0; n <= 999; ++n) {
            std::string found;
            for (const char* e : kExts) {
                const std::string name = folder + "/tmp-" + zero_pad(n, 3) + e;
                if (plat::file_exists(name)) {
                    found = name;
                    break;
                }
            }
            if (found.empty())
                break;
            io->SetAborting(false);
            io->Params().SetImageIndex(0);
            io->LoadFromFile(found);
            if (io->Aborting() || image.IsEmpty())
                continue;
            if (n == 0 || !plat::file_exists(o_file)) {
                io->SaveToFile(o_file);
            } else {
                io->Params().SetTIFF_ImageIndex(n);
                io->InsertToFileTIFF(o_file);
            }
        }
    } catch (const std::exception&) {
        // The images taken so far stand.
    }
    delete_tree(folder);
    return plat::file_exists(o_file) ? 0 : 1;
}

} // namespace tv
