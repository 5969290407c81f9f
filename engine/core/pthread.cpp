// The worker thread: one file at a time through reading, editing and writing
// (or a whole-file conversion), then saving; every step reports into the
// worker's buffer, which the run forwards to the log.
#include "engine/core/pthread.h"

#include "engine/core/convert_texts.h"
#include "engine/core/declare.h"
#include "engine/core/image_info.h"
#include "engine/core/pthread_steps.h"
#include "engine/core/result_check.h"
#include "engine/core/run_log.h"
#include "engine/edit/qeledit.h"
#include "engine/formats/qelconvert.h"
#include "engine/formats/qelread.h"
#include "engine/tools/qeldirect.h"
#include "imaging/container/ixthreadpool.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <cmath>
#include <sys/stat.h>

namespace tv {

namespace {

// Carries a file from set_parameters, which resets the state left by the previous one, to the
// closing marker line in Execute. The picture moves through three names: Read leaves it in tmp1,
// Edit in tmp2 and Convert in tmp3, while Direct_convert goes from the source straight to tmp3.
// Any of these names may be the source itself, so deletions are guarded by is_source_of. The steps
// talk to each other through error_code, where zero means success and both positive and negative
// values mean failure. Text for the log is shared with other threads under CS1, and wait_for_turn
// keeps files in list order where they feed one common output.
constexpr const char* CRLF = "\r\n";

const TConvertTexts& T() { return convert_texts(); }

} // namespace

bool in_ext_list(const std::string& list, const std::string& name)
{
    // The separators on both sides keep "tif" from matching inside "tiff". The list must therefore
    // begin and end with ";", and the name comes without its dot and in the list's own case.
    return list.find(";" + name + ";") != std::string::npos;
}

std::string watch_time_now()
{
    return plat::format_date_time(plat::locale_short_date_format() + " " + plat::locale_time_format(),
                                  plat::now_local());
}

// Steps that need no intermediate hand the source on under a temporary's name, so this is asked
// before deleting. The comparison is by text: two spellings of one path count as different files.
bool is_source_of(const std::string& file, const std::string& working, const std::string& original)
{
    return file == working || file == original;
}

TPThread::TPThread(TRunShared& shared, TMainSettings* settings, std::string cfg, std::string act,
                   std::string app, int number, bool watch)
    : ii(number), shared_(shared), pSettings(settings), cfg_file(std::move(cfg)), act_file(std::move(act)),
      app_path(std::move(app)), watch_folder(watch)
{
    // The helpers are made before the thread, because its body reaches them through Execute. They
    // all work on the same settings object, which this class holds by plain pointer.
    read1 = std::make_unique<TQelRead>();
    read1->pSettings = pSettings;
    edit1 = std::make_unique<TQelEdit>();
    edit1->pSettings = pSettings;
    edit1->act_file = act_file;
    convert1 = std::make_unique<TQelConvert>();
    convert1->pSettings = pSettings;
    convert1->direct1.pSettings = pSettings;
    direct1 = std::make_unique<TQelDirect>();
    direct1->pSettings = pSettings;
    direct1->path_source.clear();
    direct1->from_raster = false;
    thread_ = std::make_unique<plat::SuspendedThread>([this](plat::SuspendedThread&) {
        // terminate() raises the flag before it wakes the thread, so a worker woken only to end
        // touches no file.
        if (terminated_.load())
            return;
        try {
            // The lease lives on this stack frame for the length of Execute; core_ points to it so
            // that wait_for_turn can give the core back while it waits.
            TIXCoreLease core(1, true);
            core_ = &core;
            Execute();
            core_ = nullptr;
        } catch (...) {
            // The steps catch their own failures; nothing may end the thread.
        }
        // Cleared before the event is set, so that whoever wakes on it finds the worker free.
        busy_ = false;
        shared_.wake.set();
    });
}

TPThread::~TPThread() { terminate(); }

void TPThread::terminate()
{
    // The flag comes first: it also releases a worker that is polling in wait_for_turn, which join
    // would otherwise wait for without end.
    terminated_ = true;
    if (thread_) {
        thread_->terminate();
        thread_->join();
    }
}

void TPThread::start()
{
    paused = false;
    // Set before the thread resumes; otherwise wait_suspended, called right after start, could
    // take the worker for idle and return too early.
    busy_ = true;
    thread_->resume();
}

// Polls until the thread body has cleared busy_. A pause of zero or less becomes 1 ms, so the loop
// does not spin.
void TPThread::wait_suspended(int pause) const
{
    while (busy_.load())
        plat::sleep_ms(pause > 0 ? pause : 1);
}

void TPThread::add(const std::string& text)
{
    // The worker appends while another thread may collect the text, so buffer and size change
    // together under the lock.
    plat::Lock l(CS1);
    report_ += text;
    report_size_ = report_.size();
}

void TPThread::add_saved_line(const std::string& path, const std::string& status)
{
    add("     " + shown_in_log(path) + "..." + status + CRLF);
}

void TPThread::add_source_line(const std::string& label, const std::string& path, bool ok, const std::string& why)
{
    add("   " + label + " " + shown_in_log(path) + "..." + (ok ? T().Label15 : T().Label11 + because(why)) + CRLF);
}

void TPThread::watch_add(const std::string& text)
{
    plat::Lock l(CS1);
    watch_log += text;
}

// Swapping under the lock hands over the text and empties the buffer in one step, so nothing added
// meanwhile is lost or delivered twice.
std::string TPThread::take_report()
{
    plat::Lock l(CS1);
    std::string r;
    r.swap(report_);
    report_size_ = 0;
    return r;
}

std::string TPThread::take_watch_log()
{
    plat::Lock l(CS1);
    std::string r;
    r.swap(watch_log);
    return r;
}

void TPThread::sleep_pause() const { plat::sleep_ms(shared_.pause); }

// Blocks until the file before this one in the list is finished with: the worker with ind 4 goes
// on once last_in_order is 3. On termination it returns without having its turn.
void TPThread::wait_for_turn()
{
    if (shared_.last_in_order.load() + 1 == ind || terminated_.load())
        return;
    // Cores are handed back during the wait, because the workers whose turn comes earlier may need
    // them to finish; holding on could stall the whole run. The same number is taken again
    // afterwards.
    const int held = core_ ? core_->Count() : 0;
    if (core_)
        core_->ReturnAll();
    while (shared_.last_in_order.load() + 1 != ind && !terminated_.load())
        plat::sleep_ms(shared_.pause > 0 ? shared_.pause : 1);
    if (core_)
        core_->Hold(held);
}

// Writes the members Execute reads without taking a lock, so the worker must be idle when this is
// called.
void TPThread::set_parameters(int _ind, const std::string& _file_name, int _files_count, const std::string& _next_file,
                              bool _skip_processing, const std::string& _more_original, const std::string& _more_next,
                              const std::string& _more1_original, const std::string& _more1_next)
{
    direct1->rtf2tif = false;
    skip_processing = _skip_processing;
    last_processed_flag = false;
    done = false;
    ready_to_save = false;
    printed_first_line_to_log = false;
    counter1 = 0;
    // The returned text is dropped on purpose: this only empties the buffer of what the previous
    // file left.
    take_report();

    file_name = _file_name;
    original_file_name = _file_name;
    next_file_name = _next_file;
    more_original_file_name = _more_original;
    more_next_file_name = _more_next;
    more1_original_file_name = _more1_original;
    more1_next_file_name = _more1_next;
    ind = _ind;
    files_count = _files_count;
    error_code = 0;
    direct = false;
    vector2vector = false;
    copy_same = false;
    from_raw = false;
    convert1->read_16_bit = false;
    read1->exr_hdr_96bit = false;
    simple_conversion = false;
    simple_tif = false;
    tmp1.clear();
    tmp2.clear();
    tmp3.clear();
    last_destination.clear();
    any_placed_ = save_skipped_ = shared_saved_ = shared_missed_ = false;
    gltf_ref_.clear();
    for (auto& l : thumb_files)
        l.clear();

    // The times are taken before any step touches the file. If stat fails, the two numbers keep
    // the values of an earlier file, so they mean something only while file_times_known is true.
    file_times_known = false;
    struct stat st{};
    if (::stat(original_file_name.c_str(), &st) == 0) {
        file_times_known = true;
        source_atime_ns = static_cast<std::int64_t>(st.st_atim.tv_sec) * 1000000000 + st.st_atim.tv_nsec;
        source_mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }

    // From here on file_name is the path the steps read, which may be a prepared file, while
    // original_file_name stays as given. If the preparation throws, the original is read directly.
    try {
        file_name = prepared_input_path(original_file_name);
    } catch (...) {
        file_name = original_file_name;
    }

    // ind counts from 0 and the log from 1, so ind 0 of 5 files shows as 1.
    add(std::string(CRLF) + " " + T().Label22 + " (" + std::to_string(ind + 1) + " " + T().Label3 + " " +
        std::to_string(files_count) + "): " + shown_in_log(more1_original_file_name) + CRLF);

    // Comes last, when the names and flags above have their starting values for this file.
    route();
}

// Takes the file through the check, the conversion and the saving, and cleans up on every one of
// these paths. Exceptions from the steps are caught one by one, so a failure still reaches the
// time line, the cleanup and the marker line.
void TPThread::Execute()
{
    sleep_pause();
    TMainSettings& s = S();
    watch_add(watch_time_now() + " Process file: " + shown_in_log(more_original_file_name) + "..." + CRLF);

    if (skip_processing) {
        add(std::string("     ") + T().Label22 + "..." + T().Label17 + CRLF);
        // A skipped file gets a non-zero code and so ends as not converted, although no step has
        // failed.
        error_code = 1;
    } else {
        start_time = plat::steady_ms();
        set_file_info(file_name);
        const std::string details = details_text();
        if (!details.empty())
            add("   " + T().Label29 + " " + details + CRLF);
        error_code = 0;

        if (s.check_files) {
            add("   Checking file...");
            // The check is a full trial read into a throwaway file. Only its code counts: anything
            // but 0 keeps the steps below from running, and on success Read reads the source
            // again.
            const std::string check = temp_path() + ".tif";
            std::string why = source_fault(file_name);
            int rc = why.empty() ? 0 : TQelRead::kFailed;
            clear_tool_complaint();
            if (rc == 0) {
                try {
                    rc = read_source(check);
                    why = read_failure(read1->error_text);
                } catch (...) {
                    rc = 1;
                }
            }
            if (check != file_name)
                plat::delete_file(check);
            error_code = rc;
            add((rc == 0 ? std::string("OK") : T().Label11 + because(why)) + CRLF);
        }

        if (error_code == 0) {
            // With copy_same set no conversion runs and control goes straight on to saving.
            if (!copy_same) {
                if (direct) {
                    try {
                        Direct_convert();
                    } catch (...) {
                        error_code = -1;
                    }
                } else {
                    // Each step has its own try and the next one is called in any case; Edit and
                    // Convert return at once when error_code is already positive.
                    try {
                        Read();
                    } catch (...) {
                    }
                    try {
                        Edit();
                    } catch (...) {
                    }
                    if (s.raw_16bit_now() && file_ext_lower(file_name) == ".raw")
                        convert1->read_16_bit = true;
                    try {
                        Convert();
                    } catch (...) {
                    }
                }
            }
            // ind counts from 0, so this is true for the last file of the list, the one that
            // closes a common output.
            const bool last_position = files_count == ind + 1;
            if (s.one_pdf && last_position) {
                // All pages of the job were written as one PDF per file into
                // one_pdf_temp, named in list order.
                merge_folder_pdfs(s.one_pdf_temp, s.temp_multi_file);
                clean_temp_tree(s.one_pdf_temp);
                // From here the merged PDF counts as a shared multi-page file, which the test for
                // a pending shared file below relies on.
                s.multipage_option = 2;
            }
            // The DWF is made from the shared file, so this must follow the merge; the shared file
            // is deleted once it has been used as input.
            if (s.one_dwf && last_position) {
                s.dest_ext = "dwf";
                tmp3 = temp_path() + ".dwf";
                s.one_pdf = false;
                try {
                    direct1->s_file = s.temp_multi_file;
                    direct1->o_file = tmp3;
                    direct1->CS_pstoedit = &shared_.CS_pstoedit;
                    direct1->ii = ii % 17;
                    direct1->Direct();
                } catch (...) {
                }
                plat::delete_file(s.temp_multi_file);
            }
            ready_to_save = true;
        }

        // When this file failed, the shared file may still hold the pages of earlier ones. It then
        // goes to the save stage all the same, so that those pages are not lost.
        const bool shared_file_pending =
            error_code != 0 && !direct && (s.multipage_option == 2 || s.multipage_option == 4) &&
            plat::file_exists(s.temp_multi_file);
        if (error_code == 0 || shared_file_pending) {
            try {
                save_stage();
            } catch (...) {
                error_code = -2;
            }
        } else {
            try {
                move_unprocessed();
            } catch (...) {
            }
        }

        process_time = plat::steady_ms() - start_time;
        add("   " + T().Label30 + " " + format_one_decimal(static_cast<double>(process_time) / 1000.0) + " sec." +
            CRLF);
    }

    // Must run before file_name is deleted or changed, because it compares against that name to
    // spare the source.
    discard_temporaries();
    // Removes a prepared input, known by its "tvp" prefix; the first test makes sure the original
    // is never the file deleted.
    if (file_name != original_file_name && plat::extract_file_name(file_name).rfind("tvp", 0) == 0)
        plat::delete_file(file_name);
    // Thumbnails that were made but not saved (the file failed later).
    for (auto& l : thumb_files) {
        for (const std::string& t : l)
            plat::delete_file(t);
        l.clear();
    }

    // Only a code of exactly 0 counts as converted; negative codes such as -1, -2 and -3 are
    // failures too.
    add(std::string(error_code == 0 ? "*converted*" : "*not_converted*") + CRLF);
    watch_add(watch_time_now() + " File: " + shown_in_log(more_original_file_name) +
              (error_code == 0 ? "...Done" : "...Fail") + CRLF);

    paused = true;
    done = true;
    {
        // The counter is shared by the workers, hence the lock.
        plat::Lock l(shared_.save_lock);
        if (error_code == 0)
            ++shared_.success_count;
    }
    sleep_pause();
}

void TPThread::discard_temporaries()
{
    // Whatever became of the file (a failed read, editing chain or write, or
    // a result that was not saved), none of its intermediates outlives it.
    // The shared multi-page file and the one-PDF pages belong to the run.
    const TMainSettings& s = S();
    // A file can be listed here twice, under its step name and in a list of results.
    std::vector<std::string> names = {tmp1, tmp2, tmp3};
    for (const TTempFiles* list : {&convert1->TempFiles, &direct1->TempFiles})
        for (const TTempFile& f : *list)
            names.push_back(f.name);
    for (const std::string& n : names) {
        // Passed over are empty names, the source under both its names, the shared file and
        // whatever lies under one_pdf_temp. That folder is compared as a prefix, and an empty
        // prefix would match every name, hence the check before it.
        if (n.empty() || is_source_of(n, file_name, original_file_name) || n == s.temp_multi_file ||
            (!s.one_pdf_temp.empty() && n.rfind(s.one_pdf_temp, 0) == 0))
            continue;
        plat::delete_file(n);
    }
    // Emptied so that the next file does not try to delete these names again.
    convert1->TempFiles.clear();
    direct1->TempFiles.clear();
}

// Leaves a picture in tmp1 and the outcome in error_code: 6 for a missing file or one with blank
// pages only, 3 when no picture came out, otherwise what the reader answered.
void TPThread::Read()
{
    sleep_pause();
    TMainSettings& s = S();
    add("   " + T().Label8);
    source_reason.clear();
    if (!plat::file_exists(file_name)) {
        add(std::string(" ") + TConvertTexts::kNotFound + CRLF);
        error_code = 6;
        return;
    }
    // A file that cannot hold a picture fails here, whatever a lenient
    // reader would make of it.
    if (const std::string fault = source_fault(file_name); !fault.empty()) {
        add(T().Label11 + because(fault) + CRLF);
        error_code = 3;
        return;
    }
    clear_tool_complaint();
    const std::string ext = file_ext_lower(file_name);
    const std::string bare = ext.empty() ? std::string() : ext.substr(1);
    std::string reason;
    // valid_tif is true for whatever is not a TIFF, so for the other formats the extension list
    // alone decides.
    if (valid_tif(file_name) && in_ext_list(";jpeg;jpg;bmp;gif;pcx;tga;tif;tiff;ppm;pbm;pgm;", bare)) {
        // The image library reads these itself: no intermediate file.
        tmp1 = fix_misnamed_gif_tif(file_name);
        error_code = 0;
    } else {
        tmp1 = temp_path() + ".tif";
        try {
            error_code = read_source(tmp1);
            reason = read1->error_text;
        } catch (...) {
            error_code = 1;
            add(" " + T().Label12 + " " + T().Label25 + CRLF);
            return;
        }
    }

    const auto is_source = [&](const std::string& f) { return is_source_of(f, file_name, original_file_name); };
    original_pages = 1;
    if (plat::file_exists(tmp1)) {
        const std::string t = plat::lower_ascii(tmp1);
        const bool paged = t.ends_with(".tif") || t.ends_with(".tiff") || t.ends_with(".gif");
        int width = 0, height = 0;
        const TImageInfo info = image_info_of(tmp1);
        // An unreadable source does not fail here. The reason is kept, and source_why offers it
        // when a later step fails on the same file.
        if (!info.known && is_source(tmp1))
            source_reason = info.fail_text;
        // An unreadable intermediate is the reader's fault, so the reason goes into this step's
        // own message unless the reader gave one.
        if (!info.known && !is_source(tmp1) && reason.empty())
            reason = info.fail_text.empty() ? "the reader wrote no picture that can be read" : info.fail_text;
        if (paged && file_size_mb(tmp1) >= 1000) {
            // Too big to be looked at page by page: a plain RGB guess.
            original_pages = info.page_count > 0 ? info.page_count : 1;
            original_bs = 8;
            original_sp = 3;
            // Any size other than 0 by 0 will do: it keeps the file from being taken for an
            // unreadable one and deleted below.
            width = height = 100;
        } else {
            if (paged)
                original_pages = info.page_count > 0 ? info.page_count : 1;
            original_bs = info.bits_per_sample;
            original_sp = info.samples_per_pixel;
            width = info.width;
            height = info.height;
        }
        // Without a size the intermediate is no picture. Deleting it makes the existence test near
        // the end report error 3.
        if (width == 0 && height == 0 && !is_source(tmp1))
            plat::delete_file(tmp1);
    }

    // Pages are picked before blank ones are dropped, so the numbers in the list mean pages as
    // they were read. If the selection yields no file, all pages stay.
    if (plat::file_exists(tmp1) && s.multipage_loading == 1) {
        const std::string kept = select_pages(tmp1, [&](int page) { return s.in_list(page, s.loading_pages); },
                                              shared_.pause);
        if (!kept.empty() && plat::file_exists(kept)) {
            if (!is_source(tmp1))
                plat::delete_file(tmp1);
            tmp1 = kept;
        }
    }

    if (plat::file_exists(tmp1) && s.skip_blank) {
        bool any_kept = false;
        const std::string kept = drop_blank_pages(tmp1, s.skip_blank_accuracy, shared_.pause, any_kept);
        // A file with nothing but blank pages is a failure of its own, with its own text in the
        // log, so the common report at the end is skipped.
        if (!any_kept) {
            if (!is_source(tmp1))
                plat::delete_file(tmp1);
            add(std::string(" ") + TConvertTexts::kAllBlank + CRLF);
            error_code = 6;
            return;
        }
        // The result may be empty or tmp1 itself; only a new file that really exists takes its
        // place, and then the old intermediate goes.
        if (!kept.empty() && kept != tmp1 && plat::file_exists(kept)) {
            if (!is_source(tmp1))
                plat::delete_file(tmp1);
            tmp1 = kept;
        }
    }

    // Overrides whatever code the reader gave: without a file there is nothing to hand on to Edit.
    if (!plat::file_exists(tmp1))
        error_code = 3;

    const std::string why = because(error_code == 0 ? std::string() : read_failure(reason));
    if (error_code == 0)
        add(T().Label15 + CRLF);
    else if (error_code == 3)
        add(T().Label11 + why + CRLF);
    else if (error_code == 98)
        add(" " + T().Label10 + CRLF);
    else
        add(" " + T().Label12 + " " + T().Label25 + why + CRLF);
}

// Tells whether a TIFF can be used without the reader. Files with another extension are let
// through.
bool TPThread::valid_tif(const std::string& _file)
{
    const std::string ext = file_ext_lower(_file);
    if (ext != ".tif" && ext != ".tiff")
        return true;
    const TImageInfo info = image_info_of(_file);
    // A TIFF that cannot be identified or is JPEG-compressed goes through the reader instead.
    if (!info.known || info.jpeg_compressed)
        return false;
    // Three samples of 8 bits make 24 and pass; three of 16 bits make 48 and go through the
    // reader.
    return info.bits_per_sample * info.samples_per_pixel < 48;
}

void TPThread::Edit()
{
    sleep_pause();
    if (error_code > 0)
        return;
    TMainSettings& s = S();
    edit1->page_delays.clear();
    const bool no_chain = act_file.empty();
    // Three cases pass the picture on unedited: files of 1000 MB or more, no action file with
    // show_transp off, and no action file with an ICO target or a ".jpg" input. tmp1 and tmp2 then
    // name one file.
    if (file_size_mb(tmp1) >= 1000 || (no_chain && !s.show_transp) ||
        (no_chain && (s.orig_dest_ext == "ico" || plat::lower_ascii(tmp1).ends_with(".jpg")))) {
        tmp2 = tmp1;
        return;
    }
    if (!no_chain)
        add("   " + T().Label13 + CRLF);
    tmp2 = temp_path() + ".tif";
    edit1->was_changed = false;
    edit1->check_change = s.copy_if_same;
    edit1->file_name = file_name;
    edit1->original_filename = original_file_name;
    edit1->s_file = tmp1;
    edit1->o_file = tmp2;
    edit1->original_bs = original_bs;
    edit1->original_sp = original_sp;
    plat::sleep_ms(1);

    std::string log;
    // Only an exception leads to another attempt, after 100 ms and at most twice; a returned code,
    // good or bad, ends the loop. The text is cleared each time, so that an attempt that threw
    // leaves no lines in the log.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            log.clear();
            error_code = edit1->Edit(log, T().Label15, T().Label11, T().Label23, T().Label24, simple_conversion);
            break;
        } catch (...) {
            if (attempt == 3)
                error_code = 1;
            else
                plat::sleep_ms(100);
        }
    }
    // The result is taken from where the editor says it is; with this flag set, Convert uses that
    // file as the finished output.
    if (simple_conversion)
        tmp2 = edit1->o_file;
    add(log);

    const auto is_source = [&](const std::string& f) { return is_source_of(f, file_name, original_file_name); };
    // The input is no longer needed once a result exists, unless it is the source or the very file
    // the editor returned.
    if (error_code == 0 && plat::file_exists(tmp2)) {
        if (!is_source(tmp1) && tmp1 != tmp2)
            plat::delete_file(tmp1);
        return;
    }
    if (tmp2 != tmp1 && !is_source(tmp2))
        plat::delete_file(tmp2);
    // Falls back to the unedited picture. Page delays and the simple_conversion flag belonged to
    // the edited result and must not reach Convert with this one.
    tmp2 = tmp1;
    edit1->page_delays.clear();
    simple_conversion = false;
    // Code 33, zero without an output file, and negative codes all let the conversion go on with
    // the unedited picture. Other codes stay set and stop Convert.
    if (error_code == 33 || error_code < 1)
        error_code = 0;
    else {
        // A source the image library could not read is why no page loaded.
        const std::string why = source_why(tmp1);
        add("     " + T().Label12 + " " + T().Label26 + (why.empty() ? because(edit1->fail_reason) : why) + CRLF);
    }
}

// Shared by the trial read and by Read, which differ only in the output path they pass.
int TPThread::read_source(const std::string& out)
{
    read1->s_file = file_name;
    read1->o_file = out;
    read1->CS_pstoedit = &shared_.CS_pstoedit;
    read1->vector2vector = vector2vector;
    const int rc = read1->Read();
    simple_tif = read1->simple_tif;
    return rc;
}

// The stored reason speaks about the source, so it is given only when the failing step was reading
// that very file. The text already has its brackets from because() and must not be wrapped again.
std::string TPThread::source_why(const std::string& read_file) const
{
    if (source_reason.empty() || !is_source_of(read_file, file_name, original_file_name))
        return {};
    return because(source_reason);
}

// An empty reason gives an empty string, so callers can append the result without testing it.
std::string TPThread::because(const std::string& reason)
{
    return reason.empty() ? std::string() : " (" + shown_in_log(reason) + ")";
}

// The reader's own words come first, then what an outside tool complained about, then a general
// sentence. Callers clear the complaint before they start, or one from an earlier step would be
// reported here.
std::string TPThread::read_failure(const std::string& reader_reason)
{
    if (!reader_reason.empty())
        return reader_reason;
    if (std::string heard = tool_complaint(); !heard.empty())
        return heard;
    return "no reader could make a picture of it";
}

// Goes from the most specific reason to the least: the writer's own text, a tool's complaint, code
// 98 for a target format that cannot be made, a look at the result file, and last a general
// sentence.
std::string TPThread::write_failure(int rc, const std::string& result, const std::string& own)
{
    if (!own.empty())
        return own;
    if (std::string heard = tool_complaint(); !heard.empty())
        return heard;
    if (rc == 98) {
        const TMainSettings& s = S();
        return "there is no way to " + plat::upper_ascii(s.orig_dest_ext.empty() ? s.dest_ext : s.orig_dest_ext) +
               " for it on this platform";
    }
    if (std::string judged = result_fault(result); !judged.empty())
        return judged;
    return "the conversion gave no result";
}

// One bad file spoils the whole set, and the first fault found is the one reported. With no list
// to go through, the single output file is judged instead.
std::string TPThread::results_fault(const TTempFiles& results, const std::string& single) const
{
    if (results.empty())
        return result_fault(single);
    for (const TTempFile& f : results)
        if (std::string fault = result_fault(f.name); !fault.empty())
            return fault;
    return {};
}

void TPThread::Convert()
{
    sleep_pause();
    if (error_code >= 1)
        return;
    TMainSettings& s = S();
    const std::string shown = s.dest_png_psd_webp || s.dest_ext != s.orig_dest_ext ? s.orig_dest_ext : s.dest_ext;
    add("   " + T().Label14 + " " + plat::upper_ascii(shown) + "...");

    // These modes put the pages of several files into one output, so the writing has to follow
    // list order. The wait comes before anything is written.
    if (s.multipage_option == 2 || s.multipage_option == 4 || s.one_pdf || s.one_dwf)
        wait_for_turn();

    const auto is_source = [&](const std::string& f) { return is_source_of(f, file_name, original_file_name); };
    clear_tool_complaint();
    convert1->s_file = tmp2;
    tmp3 = temp_path() + "." + s.dest_ext;
    // The padded index makes the names sort in list order: ind 12 gives "file000000012.pdf".
    if (s.one_pdf)
        tmp3 = s.one_pdf_temp + "file" + zero_pad(ind, 9) + ".pdf";
    plat::force_directories(plat::extract_file_dir(tmp3));

    // A shared multi-page file that exists already holds the pages of the
    // files before this one: it is not this file's to remove when it fails.
    const bool shared_out = s.multipage_option == 2 || s.multipage_option == 4;
    // Has to be asked before the writer runs, since afterwards the file may exist because of this
    // very conversion.
    const bool shared_existed = shared_out && plat::file_exists(s.temp_multi_file);
    int rc = 0;
    // The edited file already is the result and nothing is written. The list is filled by hand
    // because the checks and the cleanup below work from it.
    if (simple_conversion) {
        tmp3 = tmp2;
        rc = plat::file_exists(tmp3) ? 0 : 1;
        convert1->TempFiles = {TTempFile{tmp3, 0, ""}};
    } else {
        convert1->file_name = file_name;
        convert1->o_file = tmp3;
        convert1->original_bs = original_bs;
        convert1->original_sp = original_sp;
        convert1->page_delays = edit1->page_delays;
        convert1->original_filename = original_file_name;
        convert1->CS_pstoedit = &shared_.CS_pstoedit;
        convert1->direct1.CS_pstoedit = &shared_.CS_pstoedit;
        convert1->was_rotate_exif = true;
        const std::string t2 = plat::lower_ascii(tmp2);
        if (s.multipage_option == 1 && t2.ends_with(".tif") && plat::lower_ascii(tmp3).ends_with(".tif") &&
            file_size_mb(tmp2) > 999) {
            // Too big to rewrite: the read TIFF is the result.
            convert1->TempFiles = {TTempFile{tmp2, 0, ""}};
            // Marks tmp2 as the result, so that the end of this method does not delete it as a
            // used intermediate.
            simple_conversion = true;
            rc = plat::file_exists(tmp2) ? 0 : 1;
        } else {
            plat::sleep_ms(1);
            try {
                rc = convert1->Convert();
            } catch (...) {
                rc = 1;
            }
        }
    }
    error_code = rc;
    sleep_pause();
    swf_zoom = convert1->swf_zoom;

    // What the writer left must be a result: an empty file or a PDF without
    // a page is none, however the writer ended.
    std::string fault;
    // Only a claimed success is judged here; a failure code or an empty result list is a failure
    // by itself.
    if (error_code == 0 && !convert1->TempFiles.empty())
        fault = results_fault(convert1->TempFiles, tmp3);
    if (error_code != 0 || convert1->TempFiles.empty() || !fault.empty()) {
        if (fault.empty()) {
            // What is wrong with the source says more than what the writer
            // made of it.
            fault = source_why(tmp2).empty() ? convert1->error_text : source_reason;
            fault = write_failure(rc, tmp3, fault);
        } else if (std::string heard = tool_complaint(); !heard.empty()) {
            fault = heard;
        }
        if (!is_source(tmp2))
            plat::delete_file(tmp2);
        // Nothing of a failed write may stay behind, but only what it wrote.
        for (const TTempFile& f : convert1->TempFiles)
            if (!is_source(f.name) && !(shared_existed && f.name == s.temp_multi_file))
                plat::delete_file(f.name);
        convert1->TempFiles.clear();
        if (!is_source(tmp3))
            plat::delete_file(tmp3);
        // The writer may answer 0 and still leave nothing usable; without this the file would be
        // counted as converted.
        if (error_code == 0)
            error_code = -1;
        add(" " + T().Label12 + " " + T().Label27 + because(fault) + CRLF);
        return;
    }
    // Page counts can be compared only when every page is meant to arrive, so dropped blank pages
    // rule the test out.
    if (s.multipage_option == 1 && original_pages > 1 && !s.skip_blank) {
        result_pages = original_pages;
        // The count starts as that of the source, gives way to the writer's own if it has one, and
        // for GIF and TIFF to what the written file really holds.
        if (convert1->result_pages >= 0)
            result_pages = convert1->result_pages;
        const std::string first = plat::lower_ascii(convert1->TempFiles.front().name);
        if (first.ends_with(".gif") || first.ends_with(".tif") || first.ends_with(".tiff")) {
            const TImageInfo info = image_info_of(convert1->TempFiles.front().name);
            if (info.known && info.page_count > 0)
                result_pages = info.page_count;
        }
        const std::string counts = " (" + std::to_string(result_pages) + " " + T().Label3 + " " +
                                   std::to_string(original_pages) + " pages)";
        // Fewer pages than the source has is an error only when all pages were to be loaded: 5 of
        // 8 gives -3 then, but is accepted with a page selection.
        if (result_pages < original_pages && s.multipage_loading == 0) {
            error_code = -3;
            add(T().Label11 + counts + CRLF);
        } else {
            add(T().Label15 + counts + CRLF);
        }
    } else {
        add(T().Label15 + CRLF);
    }
    // With simple_conversion set, tmp2 is the result itself and has to survive until it is saved.
    if (!simple_conversion && !is_source(tmp2))
        plat::delete_file(tmp2);

    if (error_code == 0 && s.create_any_thumb && s.multipage_option != 2 && s.multipage_option != 4)
        converted_page_thumbnails();
}

// Converts the source in one go, without tmp1 or tmp2. Exceptions are left to Execute, which turns
// them into code -1.
void TPThread::Direct_convert()
{
    sleep_pause();
    if (error_code > 0)
        return;
    TMainSettings& s = S();
    const std::string shown =
        s.dest_png_psd_webp || s.one_dwf || s.dest_ext != s.orig_dest_ext ? s.orig_dest_ext : s.dest_ext;
    std::string src_ext = file_ext(file_name);
    if (!src_ext.empty())
        src_ext.erase(0, 1);
    add("   " + T().Label18 + " " + plat::upper_ascii(src_ext) + " " + T().Label19 + " " + plat::upper_ascii(shown) +
        "...");
    if (!plat::file_exists(file_name)) {
        add(std::string(" ") + TConvertTexts::kNotFound + CRLF);
        error_code = 6;
        return;
    }
    // Caught here, a hopeless source costs no wait for its turn and no run of the converter.
    if (const std::string fault = source_fault(file_name); !fault.empty()) {
        add(" " + T().Label12 + " " + T().Label27 + because(fault) + CRLF);
        error_code = 1;
        return;
    }
    clear_tool_complaint();
    tmp3 = temp_path() + "." + plat::lower_ascii(s.dest_ext);
    if (s.one_pdf) {
        // The turn is awaited before the page file is written, as in Convert.
        wait_for_turn();
        tmp3 = s.one_pdf_temp + "file" + zero_pad(ind, 9) + ".pdf";
    }
    plat::force_directories(plat::extract_file_dir(tmp3));
    sleep_pause();
    direct1->s_file = file_name;
    direct1->o_file = tmp3;
    direct1->ii = ii % 17;
    direct1->CS_pstoedit = &shared_.CS_pstoedit;
    error_code = direct1->Direct();
    // The conversion is judged by what it wrote, not by what it answered.
    std::string fault = error_code == 0 ? results_fault(direct1->TempFiles, tmp3) : std::string();
    if (error_code == 0 && fault.empty()) {
        add(T().Label15 + CRLF);
        return;
    }
    // A fault found in the result gives way to a tool's complaint, which is nearer to the cause.
    if (fault.empty())
        fault = write_failure(error_code, tmp3, {});
    else if (std::string heard = tool_complaint(); !heard.empty())
        fault = heard;
    // Reached with 0 when the converter claimed success but its result was judged bad.
    if (error_code == 0)
        error_code = 1;
    // The results of a failed run are removed, but an entry that names the source is spared.
    for (const TTempFile& f : direct1->TempFiles)
        if (!is_source_of(f.name, file_name, original_file_name))
            plat::delete_file(f.name);
    direct1->TempFiles.clear();
    plat::delete_file(tmp3);
    add(" " + T().Label12 + " " + T().Label27 + because(fault) + CRLF);
}

void TPThread::set_file_info(const std::string& _file_name)
{
    // Starts from empty fields, so a missing file leaves nothing of the previous one and
    // details_text returns an empty string.
    file_info = myFileInfo{};
    if (!plat::file_exists(_file_name))
        return;
    const double bytes = static_cast<double>(plat::file_size_of(_file_name));
    // Dividing by 102.4, rounding and dividing by 10 gives kilobytes with one decimal: 1536 bytes
    // become 15 and then 1.5.
    const double kib = std::nearbyint(bytes / 102.4) / 10.0;
    // The same rounding is applied once more for megabytes: 2048 Kb become 20 and then 2.0.
    if (kib >= 1024)
        file_info.size = format_one_decimal(std::nearbyint(kib / 102.4) / 10.0) + "Mb";
    else
        file_info.size = format_one_decimal(kib) + "Kb";
    // Rounded to whole megabytes, so files below half a megabyte count as 0.
    file_info.size_mb = static_cast<std::int64_t>(std::nearbyint(kib / 1024.0));
    const std::string ext = file_ext_lower(_file_name);
    const std::string bare = ext.empty() ? std::string() : ext.substr(1);
    // The picture itself is opened only below 999 MB and for the listed formats; other files show
    // just their size.
    if (file_info.size_mb < 999 && file_ext_lower(file_name) != ".svs" &&
        in_ext_list(";jpeg;jpg;bmp;gif;pcx;png;tga;tif;tiff;ico;ppm;pbm;pgm;", bare)) {
        const TImageInfo info = image_info_of(_file_name);
        if (!info.known)
            return;
        file_info.wh = std::to_string(info.width) + "x" + std::to_string(info.height);
        // A JPEG whose header sets no density unit gets no dpi entry, since its numbers would not
        // be dots per inch.
        if (!((ext == ".jpeg" || ext == ".jpg") && jfif_units_unset(_file_name)))
            file_info.dpi = std::to_string(info.dpi_x) + "dpi";
        // Bits per sample times samples: 8 bits in 3 samples show as 24bpp.
        file_info.bpp = std::to_string(info.bits_per_sample * info.samples_per_pixel) + "bpp";
    }
}

std::string TPThread::details_text() const
{
    std::string out;
    for (const std::string* p : {&file_info.wh, &file_info.dpi, &file_info.size, &file_info.bpp}) {
        // Empty fields are skipped together with their comma, so a file that was not opened as a
        // picture shows its size alone.
        if (p->empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += *p;
    }
    return out;
}

} // namespace tv
