/*
 * Extracts the pages of one source file into numbered files in a background task. Init records the
 * source and raises a generation number; Start copies both into a job and queues it on a pool of
 * one thread. The job picks its way by extension, makes each page in its own work folder and moves
 * it into the shared folder through publish(). Results of a job whose generation is out of date
 * are dropped under mutex_, so a late task cannot disturb the next file. Viewers follow progress
 * through the atomics n_ready and status.
 */
#include "frontend/main/ufilepages.h"

#include "frontend/main/declare_new.h"
#include "frontend/main/preview_bindings.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace frontend {

namespace fs = std::filesystem;

// What one extraction works on, taken when it is started, so that the next
// Init cannot change it underneath.
struct TFilePages::Job {
    // Compared with generation_ to tell whether an Init or the destructor has overtaken this job.
    std::uint64_t generation = 0;
    std::string source;
    TMainSettings settings;
    std::string work; ///< private folder where pages are made before they are published
};

namespace {

std::string q(const std::string& s) { return plat::quote_argument(s); }

// Page 3 becomes folder/00003.tif; the padding makes name order equal page order.
std::string page_file(const std::string& folder, int n, const std::string& ext)
{
    return folder + "/" + zero_pad(n, 5) + ext;
}

// Keys carry a semicolon on both sides, so ";ps;" matches the entry ps but not the end of eps.
bool in_list(const std::string& list, const std::string& key) { return list.find(key) != std::string::npos; }

// The engine on a job file: the page variant or the view variant of the runner.
int run_engine(const std::string& cfg, StopKind kind)
{
    return run_and_wait_stoppable(kind, q(app_folder + "Dravik8") + " 1 " + q(cfg), SW_HIDE);
}

} // namespace

// With one thread, extractions cannot overlap, which matters because they share temp_cfg and the
// stop_page_read flag. The file temp_cfg lies in folder_ed because folder is emptied by Init and
// at the start of each extraction.
TFilePages::TFilePages(const VimbraLibrary* lib) : lib_(lib), pool_(std::make_unique<QThreadPool>())
{
    pool_->setMaxThreadCount(1);
    folder = plat::without_slash(temp_path());
    folder_ed = plat::without_slash(temp_path());
    temp_cfg = folder_ed + "/temp.cfg";
    plat::force_directories(folder);
    plat::force_directories(folder_ed);
    settings_.SetDefault();
}

// The generation goes up before the flag is set: a task still in its starting delay then finds
// itself stale and returns before it would clear the flag. The folders go last, once no task can
// write to them.
TFilePages::~TFilePages()
{
    {
        const std::lock_guard lock(mutex_);
        ++generation_;
    }
    stop_page_read = true;
    pool_->clear();
    pool_->waitForDone();
    delete_tree(folder);
    delete_tree(folder_ed);
}

// The count depends on the library's clock, so it serves to compare two times for equality, not as
// a date.
std::int64_t TFilePages::write_time(const std::string& file)
{
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    return ec ? 0 : static_cast<std::int64_t>(t.time_since_epoch().count());
}

// The lock spans the whole reset, so a running task cannot publish between the new generation and
// the emptied folder. Edited pages in folder_ed are left alone.
void TFilePages::Init(const std::string& file, const TMainSettings& settings)
{
    const std::lock_guard lock(mutex_);
    ++generation_;
    s_file = file;
    ext = ".tif";
    n_ready = 0;
    status = -1;
    cur_page = 1;
    settings_ = settings;
    // The emptied folder holds no file's pages any more.
    last_file_.clear();
    last_write_time = 0;
    delete_tree(folder);
    plat::force_directories(folder);
}

void TFilePages::Start()
{
    auto job = std::make_shared<Job>();
    {
        const std::lock_guard lock(mutex_);
        job->generation = generation_;
        job->source = s_file;
        job->settings = settings_;
    }
    // Raised before queueing, so running() is already true during the delay; Done lowers it on
    // every way out of the task.
    ++runs_;
    pool_->start([this, job] {
        struct Done {
            std::atomic<int>& runs;
            ~Done() { --runs; }
        } done{runs_};
        // A stopped extraction gets the time to end before the next begins.
        plat::sleep_ms(250);
        // After several quick Init and Start pairs, the jobs overtaken meanwhile end here without
        // touching the stop flag or the disk.
        if (!current(*job))
            return;
        // Clears the request that ended the previous run; left set, it would break the page loops
        // after their first page.
        stop_page_read = false;
        job->work = plat::without_slash(temp_path());
        plat::force_directories(job->work);
        try {
            read_pages(*job);
        } catch (...) {
            fail(*job, 0);
        }
        delete_tree(job->work);
    });
}

void TFilePages::Stop()
{
    status = 2;
    stop_page_read = true;
    plat::sleep_ms(10);
}

// The answer may be out of date as soon as the lock is released, so publish() and fail() compare
// again under their own lock. The mutex is not recursive: do not call these methods while holding
// it.
bool TFilePages::current(const Job& job) const
{
    const std::lock_guard lock(mutex_);
    return job.generation == generation_;
}

// Check and rename share one lock, so Init cannot empty the folder between them. False also means
// that no file was made, which the page loops take as the end of the document. The rename needs
// both folders on one file system.
bool TFilePages::publish(const Job& job, const std::string& made, int n)
{
    const std::lock_guard lock(mutex_);
    if (job.generation != generation_ || !plat::file_exists(made))
        return false;
    std::error_code ec;
    fs::rename(made, page_file(folder, n, ext), ec);
    return !ec;
}

// Here n is the value left in n_ready: 0 for an ordinary failure, -1 when the engine run returned
// -99. A stale job changes nothing, since the counters now belong to the next file.
void TFilePages::fail(const Job& job, int n)
{
    const std::lock_guard lock(mutex_);
    if (job.generation != generation_)
        return;
    n_ready = n;
    status = -1;
    last_write_time = 0;
}

std::string TFilePages::get_page_name(int n) const
{
    const std::string f = page_file(folder, n, ext);
    return plat::file_exists(f) ? f : std::string();
}

std::string TFilePages::get_page_name_ed(int n) const { return page_file(folder_ed, n, ext); }

std::string TFilePages::last_file() const
{
    const std::lock_guard lock(mutex_);
    return last_file_;
}

bool TFilePages::holds(const std::string& file) const
{
    return n_ready > 0 && last_file() == file && write_time(file) == last_write_time && has_tif_files(folder);
}

void TFilePages::read_pages(const Job& job)
{
    {
        const std::lock_guard lock(mutex_);
        if (job.generation != generation_)
            return;
        status = 1;
        n_ready = 0;
        last_write_time = 0;
        clear_folder(folder);
    }
    const std::string& src = job.source;
    const TMainSettings& set = job.settings;
    const std::string ext_lower = plat::lower_ascii(plat::extract_file_ext(src));
    const std::string key = extension_key(src);
    // Called after publish(), so n_ready does not run ahead of the files. Setting last_file_ with
    // each page lets holds() answer true while later pages are still being made.
    const auto page_done = [&] {
        const std::lock_guard lock(mutex_);
        if (job.generation != generation_)
            return;
        ++n_ready;
        last_write_time = write_time(src);
        last_file_ = src;
    };
    // A limit of 0 or less still gives one page.
    const int limit = std::max(1, set.pages_limit);

    // Common raster files are their own page 1.
    if (ext_lower == ".jpeg" || ext_lower == ".jpg" || ext_lower == ".bmp" ||
        (ext_lower == ".png" && !is_animated_png(src))) {
        // The bytes are copied unchanged, so a JPEG lies here under a .tif name and readers must
        // go by content.
        const std::string made = job.work + "/copy" + ext;
        if (plat::copy_file(src, made, true) && publish(job, made, 1)) {
            const std::lock_guard lock(mutex_);
            if (job.generation == generation_) {
                n_ready = 1;
                status = 0;
            }
        } else {
            fail(job, 0);
        }
        return;
    }

    // An entry in both lists, such as plt, is shut out here and goes to the last branch, as does
    // .svg.
    if (in_list(";pdf;ai;eps;ps;doc;docx;dxf;dwg;dwf;cgm;svg;svgz;gbr;plt;", key) && ext_lower != ".svg" &&
        !in_list(";hp;hpg;plo;hg;hgl;plt;hp1;hp2;hpgl;hpgl2;gl2;", key)) {
        std::string pdf = src;
        std::string made_pdf;
        if (ext_lower != ".pdf") {
            const std::string run_folder = job.work + "/run";
            made_pdf = job.work + "/document.pdf";
            TMainSettings s = set;
            s.s_file = src;
            s.o_file = made_pdf;
            s.temp_folder = run_folder;
            s.multipage_option = 1;
            s.write_ini_settings(temp_cfg, 2);
            const int rc = run_engine(temp_cfg, StopKind::page);
            delete_tree(run_folder);
            plat::delete_file(temp_cfg);
            if (rc == -99) {
                fail(job, -1);
                return;
            }
            pdf = made_pdf;
        }
        if (plat::file_exists(pdf)) {
            const bool improve = set.v2r_improve && in_list(plat::lower_ascii(set.v2r_formats), key);
            const std::string t1 = job.work + "/improved.tif", t2 = job.work + "/probe.tif";
            // No page count is asked for: the loop runs until a page yields no file. With 3 pages
            // and a limit of 10, the fourth round ends it.
            for (int i = 1; i <= limit; ++i) {
                const std::string made = job.work + "/page" + ext;
                if (improve) {
                    improve_vector_page(pdf, t1, i, set.v2r_width, set.v2r_height, set.v2r_line_width);
                    // This coarse probe decides whether page i exists; the improved image is taken
                    // only when the probe left a file.
                    gs_rasterize_page(pdf, t2, i, 1, 10, false);
                    if (plat::file_exists(t2)) {
                        plat::delete_file(t2);
                        if (!plat::file_exists(t1))
                            throw std::runtime_error("The improved page is missing");
                        std::error_code ec;
                        fs::rename(t1, made, ec);
                    }
                    plat::delete_file(t1);
                } else {
                    gs_rasterize_page(pdf, made, i, 24, set.adobe_res, false);
                }
                if (stop_page_read)
                    break;
                // Publishing moves the file away, so a leftover cannot pass for the next page.
                if (!publish(job, made, i))
                    break;
                page_done();
            }
        }
        // Only the PDF made here goes: a user's own PDF is never deleted.
        if (!made_pdf.empty())
            plat::delete_file(made_pdf);
    } else if (ext_lower == ".tif" || ext_lower == ".tiff") {
        // Without a library the loop makes nothing, and the closing check reports failure.
        for (int i = 1; i <= limit && lib_; ++i) {
            const std::string made = job.work + "/page" + ext;
            extract_page(*lib_, src, made, i);
            if (stop_page_read)
                break;
            if (!publish(job, made, i))
                break;
            page_done();
        }
    } else {
        const std::string run_folder = job.work + "/run";
        bool have_page = false;
        if (needs_external_tool(key, set)) {
            const std::string made = job.work + "/read" + ext;
            read_with_external_tool(src, made, 1, set);
            if (publish(job, made, 1)) {
                const std::lock_guard lock(mutex_);
                if (job.generation == generation_)
                    n_ready = 1;
                have_page = true;
            }
        }
        // Also reached when the outside tool gave no page, so the engine is the second try.
        if (!have_page) {
            const std::string pages = job.work + "/pages";
            plat::force_directories(pages);
            TMainSettings reading = set;
            reading.write_ini_settings(temp_cfg, 3);
            TMainSettings s;
            // Starts from defaults and takes over the user's settings by way of temp_cfg, which is
            // then overwritten with the job for the engine.
            s.SetDefault();
            s.read_ini_settings(temp_cfg, 3);
            s.s_file = src;
            s.o_file = pages + "/#####" + ext;
            s.temp_folder = run_folder;
            s.multipage_option = 3;
            s.write_ini_settings(temp_cfg, 2);
            const int rc = run_engine(temp_cfg, StopKind::view);
            delete_tree(run_folder);
            plat::delete_file(temp_cfg);
            if (rc == -99) {
                fail(job, -1);
                return;
            }
            // The engine names page n as n in five digits: publish them in order.
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(pages))
                if (plat::lower_ascii(e.path().extension().string()) == ext)
                    names.push_back(e.path().string());
            // Directory order is unspecified; sorting puts 00002 before 00010.
            std::sort(names.begin(), names.end());
            int n = 0;
            for (const std::string& made : names)
                if (publish(job, made, ++n)) {
                    const std::lock_guard lock(mutex_);
                    if (job.generation == generation_)
                        n_ready = n;
                }
        }
    }

    const std::lock_guard lock(mutex_);
    if (job.generation != generation_)
        return;
    // Page 1 decides success. A stopped run counts as failed even if some pages were published, so
    // holds() will not offer a partial set.
    if (!plat::file_exists(page_file(folder, 1, ext)) || stop_page_read) {
        n_ready = 0;
        status = -1;
        last_write_time = 0;
    } else if (n_ready > 0) {
        status = 0;
        last_write_time = write_time(src);
        last_file_ = src;
    }
}

} // namespace frontend
