/*
 * Runs one conversion job on the calling thread while a pool of TPThread workers handles the
 * files. Execute() reads the settings, lets two_stage_formats() rewrite them for targets that go
 * through an intermediate format, creates the workers, lists the sources and leaves dispatch() to
 * hand them out and collect the reports. The source list is three parallel vectors plus
 * file_index, addressed by one position, so they have to stay equally long. Workers and dispatcher
 * share TRunShared, whose last_in_order holds the last position counted as done in list order. The
 * order of the steps in Execute() matters, because later ones read settings that earlier ones
 * change.
 */
#include "engine/core/qelprocess.h"

#include "engine/core/convert_texts.h"
#include "engine/core/declare.h"
#include "engine/core/pthread.h"
#include "engine/edit/declare_edit.h"
#include "engine/edit/qeledit.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixthreadpool.h"
#include "platform/cmdline.h"
#include "platform/datetime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <fnmatch.h>
#include <sys/stat.h>

namespace tv {

namespace {

constexpr const char* CRLF = "\r\n";

std::string q(const std::string& path) { return plat::quote_argument(path); }

// Empty items are kept: "a, b,,c" gives "a", "b", "" and "c", and an empty list gives one empty
// item, so callers have to deal with blanks themselves.
std::vector<std::string> split_trimmed(const std::string& list)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        out.push_back(plat::trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// lstat does not follow a symbolic link, so a link to a folder does not count. Dir_files() relies
// on this to stay out of link loops when it descends.
bool is_real_folder(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Only the name is tested, without its folders: with the masks "*.jpg, scan_?.png" the path
// "/in/Scan_1.PNG" matches through the second one. A blank list matches nothing.
bool match_name_masks(const std::string& path, const std::string& masks)
{
    const std::string name = plat::extract_file_name(path);
    for (const std::string& m : split_trimmed(masks))
        if (!m.empty() && ::fnmatch(m.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

bool path_in_folders(const std::string& path, const std::string& folders)
{
    // A blank list would split into one empty item, and the search below would then look for "//".
    if (plat::trim(folders).empty())
        return false;
    const std::string p = plat::lower_ascii(path);
    // The slashes on both sides make the match cover a whole folder name: "tmp" is found in
    // "/a/tmp/b.png" but not in "/a/tmpx/b.png", nor in "/a/tmp", where it is the file itself.
    for (const std::string& f : split_trimmed(folders))
        if (p.find("/" + plat::lower_ascii(f) + "/") != std::string::npos)
            return true;
    return false;
}

// The constructor and destructor are defined here because the header only declares TPThread and
// TRunShared, and a unique_ptr needs the complete type to delete its object.
TQelProcess::TQelProcess() : shared_(std::make_unique<TRunShared>()) {}

TQelProcess::~TQelProcess()
{
    // Workers hold a reference to *shared_ and a pointer to the settings, so they have to go
    // before either of those.
    workers_.clear();
}

int TQelProcess::Execute()
{
    app_path = tv::app_path();
    all_files_converted = false;
    tool_stop_flag = false;
    convert_texts() = TConvertTexts{};
    // T is a reference, so the labels that load() reads from the language file further down show
    // up through it as well.
    const TConvertTexts& T = convert_texts();

    // Only the first character counts, and it has to be a digit from 1 to 9. Types 2, 3 and 4 each
    // set a flag below; the others run with all three flags off.
    if (ParamStr1.empty() || ParamStr1[0] < '1' || ParamStr1[0] > '9') {
        log(std::string("Error! Unknown type of conversion.") + CRLF);
        return kUnknownType;
    }
    type1 = ParamStr1[0] - '0';
    context_menu = type1 == 3;
    watch_folders = type1 == 4;
    console = type1 == 2;

    if (file_ext_lower(ParamStr2) != ".cfg")
        return kNotAJobFile;
    cfg_file = ParamStr2;
    settings = std::make_unique<TMainSettings>();
    TMainSettings& s = *settings;
    s.SetDefault();
    s.cfg_file = cfg_file;
    s.changed_multipage_option = false;
    try {
        s.read_ini_settings(cfg_file, 2);
    } catch (const EInOutError&) {
        // Without this line the caller would see an empty run reported as
        // finished, with no hint that the job never started.
        log("Error! Unable to read the job file: " + shown_in_log(cfg_file) + CRLF);
        return kJobFileUnreadable;
    }
    // Every temporary name of the run lies in a folder of its own, which
    // goes whole when the run ends, however it ends.
    const TRunTempFolder run_folder(s.temp_folder);
    edit_scale = s.scale_koef;

    temp_folder = plat::extract_file_path(temp_path());
    if (!plat::directory_exists(temp_folder))
        plat::force_directories(temp_folder);
    if (!plat::directory_exists(temp_folder)) {
        log("Error! Unable to create the temp folder: " + shown_in_log(temp_folder) + CRLF);
        return kNoTempFolder;
    }

    // An action chain that is missing or has another extension is dropped without a message, and
    // the job runs without one.
    act_file = file_ext_lower(ParamStr3) == ".act" && plat::file_exists(ParamStr3) ? ParamStr3 : std::string();
    n_cores = cpu_count();
    one_file_conversion = false;

    // Compressed SVG is handled as plain "svg" plus a flag, so the later extension tests need to
    // know one name only.
    if (plat::lower_ascii(s.dest_ext) == "svgz") {
        s.dest_ext = "svg";
        s.svg_compressed = true;
    }
    if (!plat::directory_exists(s.temp_folder))
        plat::force_directories(s.temp_folder);
    plat::copy_file(app_path + "utl/AdobeRGB1998.icc", temp_folder + "AdobeRGB1998.icc", true);

    lang_file = plat::with_slash(plat::program_folder()) + "Languages/" + s.lang_file + ".lng";
    convert_texts().load(lang_file);

    s.apng_counter = 1;
    s.apng_temp = temp_path();

    if (!watch_folders)
        log(T.Label1 + CRLF);
    // A failed probe only logs a warning; the run goes on. temp_ready() also resets temp_folder,
    // which the message then names.
    if (!temp_ready()) {
        log(std::string(CRLF) + T.Label10_new + " " + shown_in_log(temp_folder) + " " + T.Label11_new + CRLF);
        log(T.Label12_new + CRLF);
        log(T.Label13_new + CRLF);
    }

    // The pool is sized by the page option as the job gave it. two_stage_formats() may later turn
    // option 2 or 4 into 1 for a merged PDF, and sizing after that would give such a job several
    // workers.
    size_pool();

    // A single source file takes precedence over the list file in build_source_list(). A bare name
    // is taken from the current folder.
    if (!s.s_file.empty()) {
        one_file_conversion = true;
        if (s.s_file.find('/') == std::string::npos)
            s.s_file = plat::with_slash(plat::current_folder()) + s.s_file;
    }
    // An explicit output file overrides the destination of the job: "/out/pic.png" gives the
    // folder "/out", the extension "png" and the name mask "pic". The configured save places are
    // replaced by this one local folder.
    if (!s.o_file.empty()) {
        std::string folder = plat::extract_file_dir(s.o_file);
        if (folder.empty())
            folder = plat::current_folder();
        s.dest_path = folder;
        std::string ext = file_ext(s.o_file);
        if (!ext.empty())
            ext.erase(0, 1);
        TSavePlace place;
        place.place_type = "local";
        place.option = 2;
        place.folder = folder;
        s.save_places = {place};
        s.dest_ext = ext;
        const std::string name = plat::extract_file_name(s.o_file);
        s.mask = name.substr(0, name.size() - file_ext(name).size());
        s.same_as_source = false;
    }

    // Lower case comes first because the extension tests from here on compare with lower-case
    // names. It also covers an extension just taken from the output file.
    s.dest_ext = plat::lower_ascii(s.dest_ext);
    if (s.dest_ext.find_first_of("/\\") != std::string::npos || s.dest_ext.find("..") != std::string::npos) {
        // The extension ends every destination and temporary name: a folder
        // part in it would write outside the chosen folders.
        log("Error! Invalid destination format: " + shown_in_log(s.dest_ext) + CRLF);
        // This return skips the clean-up at the end of the run, so the copied profile has to be
        // deleted here.
        plat::delete_file(temp_folder + "AdobeRGB1998.icc");
        return kBadDestination;
    }
    for (int k = 0; k < kThumbSets; ++k)
        if (s.thumb_ext_arr[k].find_first_of("/\\") != std::string::npos ||
            s.thumb_ext_arr[k].find("..") != std::string::npos)
            s.create_thumb_arr[k] = false;  // the same holds for thumbnail names
    // Computed again because the loop above may have switched off the last thumbnail set.
    s.create_any_thumb = std::find(s.create_thumb_arr.begin(), s.create_thumb_arr.end(), true) != s.create_thumb_arr.end();
    // The default for targets that need no detour; two_stage_formats() replaces it where the
    // written format differs from the requested one.
    s.orig_dest_ext = s.dest_ext;
    if (s.dest_ext == "shp" || s.dest_ext == "dgn")
        n_cores = 1;  // these writers keep state across the files of a job

    two_stage_formats();

    // These flags are derived only now, since two_stage_formats() may have changed the page
    // option.
    s.convert_one_to_one = s.multipage_option == 1;
    s.save_all_to_one = s.multipage_option == 2;
    s.save_separately = s.multipage_option == 3;
    s.save_group_to_one = s.multipage_option == 4;

    // Every worker holds a core while it converts; the cores the pool leaves
    // (and, at the end of the run, those of idle workers) go to the slices of
    // the images being written. Low priority keeps the run to its one core.
    IXSetCoreBudget(s.cpu_priority == 1 ? 1 : cpu_count());
    // Each worker frees and allocates images of about one size, file after file.
    IXSetBlockReuse(2 * n_cores);
    // The workers are handed the settings here, so changes to the format and to n_cores have to be
    // finished by this point.
    create_workers();
    build_source_list();

    // In watch mode the dispatcher passes on the watch log of each worker instead of its report,
    // so the per-row output is turned off.
    if (watch_folders)
        write_to_memo = false;
    s.print_log = true;
    start_time = plat::steady_ms();
    shared_->success_count = 0;
    n_all = static_cast<int>(source_files.size());

    dispatch();

    // Safe to delete only after dispatch() has returned: until then workers may still be reading
    // files unpacked into these folders.
    remove_extraction_folders();
    // summary() is what sets all_files_converted, so a watch run, which skips it, returns
    // kNotAllConverted.
    if (!watch_folders)
        summary();
    workers_.clear();

    tool_stop_flag = true;
    plat::delete_file(temp_folder + "AdobeRGB1998.icc");
    return all_files_converted ? kAllConverted : kNotAllConverted;
}

// Writes an empty probe file and deletes it again; both have to succeed. As a side effect
// temp_folder is set to the folder the probe went to.
bool TQelProcess::temp_ready()
{
    const std::string probe = temp_path() + ".txt";
    temp_folder = plat::extract_file_path(probe);
    if (!plat::write_file_bytes(probe, ""))
        return false;
    return plat::delete_file(probe);
}

// Expects n_cores to hold the processor count on entry and leaves the number of workers in it, at
// least 1. The pause set here is what dispatch() later passes to wait_suspended().
void TQelProcess::size_pool()
{
    TMainSettings& s = *settings;
    const int cpus = n_cores;
    switch (s.cpu_priority) {
    case 1:
        plat::set_process_priority(plat::Priority::Idle);
        shared_->pause = 5;
        n_cores = 1;
        break;
    case 2:
        plat::set_process_priority(plat::Priority::Normal);
        shared_->pause = 2;
        // Four fifths of the processors, rounded to the nearest whole number: 8 give 6.4 and so 6
        // workers, 4 give 3.2 and so 3, and 2 give 1.6 and so 2.
        n_cores = cpus >= 2 ? static_cast<int>(std::lround(cpus * 4.0 / 5.0)) : 1;
        break;
    case 3:
        plat::set_process_priority(plat::Priority::High);
        shared_->pause = 1;
        n_cores = cpus;
        break;
    default:
        shared_->pause = 0;
        n_cores = cpus;
        break;
    }
    if (s.multipage_option == 2 || s.multipage_option == 4)
        n_cores = 1;  // pages reach one shared file in list order
    if (n_cores < 1)
        n_cores = 1;
}

// The rules run from top to bottom, and each one sees the extension and page option the earlier
// ones left, so their order is part of the result. For example, "apng" switches png_animated on,
// the next rule then makes dest_ext "tif" with orig_dest_ext "apng", and tif_save_tiff may still
// turn "tif" into "tiff".
void TQelProcess::two_stage_formats()
{
    TMainSettings& s = *settings;
    const auto in_list = [&](const char* list) { return in_ext_list(list, s.dest_ext); };
    // Sends the output through an intermediate format: the requested extension is kept in
    // orig_dest_ext while the workers' settings name the intermediate one.
    const auto via = [&](const char* ext) {
        s.dest_png_psd_webp = true;
        s.orig_dest_ext = s.dest_ext;
        s.dest_ext = ext;
    };
    // Uses the extension at the moment of the call, so it has to be called after the extension has
    // been changed.
    const auto multi_file = [&] { s.temp_multi_file = temp_path() + "." + s.dest_ext; };

    s.dest_png_psd_webp = false;
    if (in_list(";hpg;hpgl;")) {
        s.orig_dest_ext = s.dest_ext;
        s.dest_ext = "plt";
        s.plt_hpgl2 = true;
    }
    if (in_list(";qoi;"))
        via("png");
    if (in_list(";x3d;") && s.x3d_html) {
        s.orig_dest_ext = s.dest_ext;
        s.dest_ext = "html";
    }
    if (in_list(";html;"))
        s.x3d_html = true;
    if (in_list(";webp;pcl;"))
        via("tif");
    // An icon that collects several sizes is written per source file, so "all into one" becomes
    // option 1.
    if (s.ico_create_multi_size && in_list(";ico;") && s.multipage_option == 2)
        s.multipage_option = 1;
    if (!s.ico_create_multi_size && in_list(";ico;") && s.multipage_option != 3)
        via("tif");
    if (in_list(";apng;"))
        s.png_animated = true;
    if (in_list(";png;apng;") && (s.png_animated || s.png_optimized))
        via("tif");
    if (in_list(";swf;") && s.multipage_option != 3)
        via("pdf");
    if (s.multipage_option == 4 && in_list(";pdf;")) {
        via("tif");
        multi_file();
    }
    if (s.jpg_save_jpeg && s.dest_ext == "jpg")
        s.dest_ext = "jpeg";
    if (s.tif_save_tiff && s.dest_ext == "tif")
        s.dest_ext = "tiff";
    if (!s.copy_if_same && s.multipage_option == 2 && s.merge_to_one > 0 &&
        in_list(";bmp;jpg;jpeg;tif;tiff;png;gif;")) {
        via("tif");
        multi_file();
    }
    const bool all_to_one = (!s.copy_if_same && s.multipage_option == 2) || s.multipage_option == 4;
    s.one_dwf = false;
    // A merged DWF is first built as a PDF. Setting dest_ext to "pdf" here makes the one_pdf
    // branch below apply to it too, while orig_dest_ext keeps "dwf".
    if (all_to_one && s.dest_ext == "dwf") {
        s.one_dwf = true;
        s.orig_dest_ext = "dwf";
        s.dest_ext = "pdf";
    }
    s.one_pdf = false;
    if (all_to_one) {
        // For a merged PDF the page option becomes 1 and one_pdf_temp names a folder of its own
        // under a fresh temporary name; to_one_was_changed records that the job asked for a merge.
        if (s.dest_ext == "pdf") {
            s.one_pdf = true;
            s.one_pdf_temp = temp_path() + "/";
            s.multipage_option = 1;
            s.to_one_was_changed = true;
        }
        multi_file();
    }
    // True for option 1, and for option 2 when merge_to_one is below 1. It is fixed before the
    // next two rules, which change the option it was computed from.
    const bool one_page_per_file =
        !s.copy_if_same && (s.multipage_option == 1 || s.multipage_option == 2) &&
        (s.multipage_option != 2 || s.merge_to_one < 1);
    // Targets outside this list get a file per page instead. The test uses orig_dest_ext, since
    // dest_ext may already name an intermediate "tif": a "jpg" job with option 1 becomes option 3
    // here, while a "pdf" job keeps option 1.
    if (one_page_per_file && !in_ext_list(";tiff;tif;gif;pdf;ps;webp;png;apng;dwf;pcl;", s.orig_dest_ext)) {
        s.multipage_option = 3;
        s.changed_multipage_option = true;
        s.prev_suffix = s.mask_suffix;
    }
    if (one_page_per_file && in_ext_list(";png;apng;", s.orig_dest_ext) && !s.png_animated) {
        s.multipage_option = 3;
        s.changed_multipage_option = true;
        s.prev_suffix = s.mask_suffix;
    }
    // With a file per page the names have to differ. A mask without "#" therefore gets a page
    // number appended, while one that has it is left as the user wrote it. The suffix is saved
    // first, because skip_check() needs the name without the page part.
    if (!s.copy_if_same && s.multipage_option == 3 &&
        (s.mask_prefix + s.mask + s.mask_suffix).find('#') == std::string::npos) {
        s.prev_suffix = s.mask_suffix;
        if (s.orig_dest_ext != "swf")
            s.mask_suffix += "<PAGE:_page_##>";
        s.changed_multipage_option = true;
    }
}

void TQelProcess::create_workers()
{
    // -1 means that nothing is done yet, so position 0 is the next one to be counted.
    shared_->last_in_order = -1;
    workers_.clear();
    for (int i = 0; i < n_cores; ++i)
        workers_.push_back(std::make_unique<TPThread>(*shared_, settings.get(), cfg_file, act_file, app_path, i + 1,
                                                      watch_folders));
}

void TQelProcess::Dir_files(const std::string& dir_name)
{
    try {
        std::string exts = plat::trim(settings->source_ext);
        if (exts.empty())
            exts = "*";
        // The list is brought to the form ",jpg,png," so that a search for ",ext," matches whole
        // extensions only: "JPG, png" accepts "a.jpg" but not "a.jp". A name without an extension
        // passes with "*".
        if (exts != "*") {
            std::string norm;
            for (char c : exts)
                if (c != ' ')
                    norm += c;
            exts = plat::lower_ascii(norm);
            if (exts.empty() || exts.front() != ',')
                exts.insert(0, ",");
            if (exts.back() != ',')
                exts += ",";
        }
        const std::string folder = plat::with_slash(plat::trim(dir_name));
        const std::vector<std::string> names = plat::list_folder(folder);
        for (const std::string& name : names) {
            const std::string path = folder + name;
            if (plat::directory_exists(path))
                continue;
            std::string ext = file_ext_lower(name);
            if (!ext.empty())
                ext.erase(0, 1);
            if (exts == "*" || exts.find("," + ext + ",") != std::string::npos)
                source_files.push_back(path);
        }
        // Subfolders come after the folder's own files. Names that begin with a dot and links to
        // folders are not entered, though files that begin with a dot are accepted above.
        if (settings->read_subfolders)
            for (const std::string& name : names)
                if (name[0] != '.' && is_real_folder(folder + name))
                    Dir_files(folder + name);
    } catch (...) {
        // The walk ends where it failed.
    }
}

void TQelProcess::build_source_list()
{
    TMainSettings& s = *settings;
    source_files.clear();
    more_source_files.clear();
    more1_source_files.clear();
    file_index.clear();

    // Each listed path with its line number in the list: the log window keeps
    // one row per line, and every position a line yields reports to that row.
    std::vector<std::pair<int, std::string>> listed;
    if (one_file_conversion) {
        listed.emplace_back(1, s.s_file);
    } else if (!plat::trim(s.use_file_list).empty()) {
        file_lst = plat::trim(s.use_file_list);
        if (auto lines = plat::read_lines(file_lst)) {
            int line_no = 0;
            for (const std::string& l : *lines) {
                ++line_no;
                if (!plat::trim(l).empty())  // a blank line would name the current folder
                    listed.emplace_back(line_no, l);
            }
        }
    }
    const std::string cwd = plat::with_slash(plat::current_folder());
    // Only bare names are completed with the current folder; a path that contains a slash stays as
    // it is, even when it is relative.
    for (auto& [line_no, e] : listed)
        if (e.find('/') == std::string::npos)
            e = cwd + e;

    // A folder's files are collected in entries first, because add_entry() appends to source_files
    // itself and may put the contents of an archive in place of the archive.
    for (const auto& [line_no, path] : listed) {
        std::vector<std::string> entries;
        if (plat::directory_exists(path)) {
            // The walk appends to the positions: take its files off again.
            const auto found = static_cast<std::ptrdiff_t>(source_files.size());
            Dir_files(path);
            entries.assign(source_files.begin() + found, source_files.end());
            source_files.erase(source_files.begin() + found, source_files.end());
        } else {
            entries.push_back(path);
        }
        const size_t first = source_files.size();
        for (const std::string& entry : entries)
            add_entry(entry);
        // A folder's files, like an archive's, share their line's row and count.
        const int k = static_cast<int>(source_files.size() - first);
        for (size_t i = first; i < source_files.size(); ++i)
            file_index.push_back({static_cast<int>(i) + 1, line_no, k});
    }
}

void TQelProcess::add_entry(const std::string& entry)
{
    const TMainSettings& s = *settings;
    const std::string name = plat::extract_file_name(entry);
    std::string ext = file_ext_lower(name);
    if (!ext.empty())
        ext.erase(0, 1);
    std::string folder;
    bool made_folder = false;
    // Mail attachments are unpacked beside the container and stay there after the run. made_folder
    // records whether this run created the folder, so that an older one is never removed.
    if (!s.copy_if_same && plat::lower_ascii(name) == "winmail.dat") {
        folder = entry + "_(extracted)";
        made_folder = !plat::directory_exists(folder);
        plat::force_directories(folder);
        try {
            run_batch(q(app_path + "utl/wmopener.exe") + " " + q(entry) + " " + q(folder));
        } catch (...) {
        }
    } else if (!s.copy_if_same && in_ext_list(";zip;7z;gz;arj;rar;tar;", ext)) {
        // The archive goes into a subfolder of a fresh temporary name, and the parent is what gets
        // remembered for removal: for "T/x1/a.zip" that is "T/x1".
        folder = temp_path() + "/" + name;
        plat::force_directories(folder);
        extraction_folders_.push_back(plat::extract_file_dir(plat::without_slash(folder)));
        try {
            // The "e" command unpacks without the folder structure, so all the files land directly
            // in this folder. A failure is not reported here; the check for an empty folder below
            // deals with it.
            run_batch(utl_program("7za.bin") + " e -y " + q(entry) + " -o" + q(folder));
        } catch (...) {
        }
    }
    // An archive 7-Zip took nothing out of (empty, cut short, not an archive
    // at all) is listed itself, so that reading it fails with its reason
    // instead of the file vanishing from the run.
    if (!folder.empty() && !made_folder && plat::list_folder(folder).empty())
        folder.clear();
    // Here an empty folder name means a plain file, or an archive that yielded nothing, and the
    // entry goes into all three lists unchanged.
    if (folder.empty()) {
        source_files.push_back(entry);
        more_source_files.push_back(entry);
        more1_source_files.push_back(entry);
        return;
    }
    const size_t before = source_files.size();
    Dir_files(folder);
    // A mail container that gave nothing leaves no empty folder beside it.
    if (source_files.size() == before && made_folder && plat::list_folder(folder).empty())
        plat::remove_dir(folder);
    for (size_t i = before; i < source_files.size(); ++i) {
        // Extracted files are named as if they lay beside their container: "b.png" from
        // "/in/a.zip" gets "/in/b.png", and "/in/b.png (a.zip)" in the third list.
        const std::string naming = plat::extract_file_path(entry) + plat::extract_file_name(source_files[i]);
        more_source_files.push_back(naming);
        more1_source_files.push_back(naming + " (" + name + ")");
    }
}

// True only when the result already exists in every save place; the first place without it ends
// the search. The lock is held throughout, because the shared settings are changed on the way.
bool TQelProcess::skip_check(const std::string& file1, int p)
{
    TMainSettings& s = *settings;
    plat::Lock l(shared_->save_lock);
    // A merged result has one name for the whole run, taken from the first source file.
    if (p == 0)
        s.result_multi_file = s.create_dest_filename(file1, 0, 0, s.dest_path);
    for (const TSavePlace& place : s.save_places) {
        apply_save_place(s, place);
        std::string candidate;
        if (s.multipage_option == 2 || s.multipage_option == 4 || s.one_pdf || s.one_dwf) {
            candidate = s.result_multi_file;
        } else if (s.changed_multipage_option) {
            // Works on a copy with the suffix from before the page number was added, so the shared
            // settings keep their page mask.
            TMainSettings v = s;
            v.mask_suffix = s.prev_suffix;
            candidate = v.create_dest_filename(file1, s.counter, 0, v.dest_path);
        } else {
            candidate = s.create_dest_filename(file1, s.counter, 0, s.dest_path);
        }
        if (!plat::file_exists(candidate))
            return false;
    }
    return true;
}

void TQelProcess::advance_order()
{
    // Positions the watch filter passed over never reach a worker; the order
    // counter steps over them so that a later shared-file writer is not kept
    // waiting for them.
    int last = shared_->last_in_order.load();
    // With last at 1 and positions 2 and 3 skipped, the counter moves to 3. It stops at the first
    // position that was not skipped, or at the end of the list.
    while (last + 1 < static_cast<int>(skipped_.size()) && skipped_[static_cast<size_t>(last + 1)])
        ++last;
    shared_->last_in_order = last;
}

// Each pass tries to hand out one position, then collects the reports of all workers. The loop
// ends when every position has been handed out and a pass finds all workers suspended.
void TQelProcess::dispatch()
{
    TMainSettings& s = *settings;
    skipped_.assign(static_cast<size_t>(n_all), false);
    const auto now_text = [] {
        return plat::format_date_time(plat::locale_short_date_format() + " " + plat::locale_time_format(),
                                      plat::now_local());
    };
    int p = -1;
    bool ok1 = true;
    while (ok1) {
        bool progressed = false;
        bool next_pass = false;
        if (p + 1 < n_all) {
            ++p;
            const std::string file1 = source_files[static_cast<size_t>(p)];
            bool skip_processing = false;
            if (s.replace_ask_skip == 3)
                skip_processing = skip_check(file1, p);
            // The worker is also given the names of the following file; at the last position that
            // is the file itself.
            const size_t pn = static_cast<size_t>(p + 1 < n_all ? p + 1 : p);
            const std::string& more_file1 = more_source_files[static_cast<size_t>(p)];
            const std::string& more1_file1 = more1_source_files[static_cast<size_t>(p)];

            if (watch_folders) {
                std::string why;
                if (!watch_mask.empty() && !match_name_masks(file1, watch_mask))
                    why = " was skipped (masks: " + watch_mask + ")";
                else if (!watch_ex_mask.empty() && match_name_masks(file1, watch_ex_mask))
                    why = " was skipped (exclude masks: " + watch_ex_mask + ")";
                else if (!watch_ex_folder.empty() && path_in_folders(file1, watch_ex_folder))
                    why = " was skipped (exclude subfolders: " + watch_ex_folder + ")";
                if (!why.empty()) {
                    log(now_text() + " File: " + shown_in_log(file1 + why) + CRLF);
                    skipped_[static_cast<size_t>(p)] = true;
                    advance_order();
                    next_pass = true;
                    progressed = true;
                }
            }
            if (!next_pass) {
                TPThread* w = nullptr;
                // A worker is free only when it is suspended and its report has been taken.
                // Reports are delivered with the worker's ind1, ind2 and ind3, so a new file given
                // too early would send the old report to the wrong row.
                for (auto& candidate : workers_)
                    if (candidate->suspended() && candidate->report_empty()) {
                        w = candidate.get();
                        break;
                    }
                if (!w) {
                    // No worker is free, so the position is given back and the next pass tries the
                    // same file again, including the skip check.
                    --p;
                } else {
                    // Counts the position the worker has finished before set_parameters() gives it
                    // a new one.
                    if (w->ind == shared_->last_in_order.load() + 1 && !w->last_processed_flag) {
                        ++shared_->last_in_order;
                        w->last_processed_flag = true;
                        advance_order();
                    }
                    const TFileIndex& fi = file_index[static_cast<size_t>(p)];
                    w->ind1 = fi.ind1;
                    w->ind2 = fi.ind2;
                    w->ind3 = fi.ind3;
                    w->set_parameters(p, file1, n_all, source_files[pn], skip_processing, more_file1,
                                      more_source_files[pn], more1_file1, more1_source_files[pn]);
                    w->start();
                    progressed = true;
                }
            }
        }
        // A filtered file needs no worker, so the next position is tried at once. The loop
        // condition is still true here, so the workers are polled later even when this was the
        // last file.
        if (next_pass)
            continue;

        ok1 = false;
        for (auto& w : workers_) {
            bool was_suspended = false;
            {
                plat::Lock l(w->CS1);
                // The state is read before the report is taken. A worker still running at this
                // moment keeps the loop alive for another pass, which picks up what it writes
                // afterwards.
                was_suspended = w->suspended();
                const std::string buffer = w->take_report();
                const std::string wlog = w->take_watch_log();
                if (!buffer.empty()) {
                    progressed = true;
                    if (write_to_memo) {
                        if (write_to_log1)
                            write_to_log1(buffer, w->ind1, w->ind2, w->ind3);
                    } else if (!watch_folders) {
                        log(buffer);
                    }
                }
                if (watch_folders && !wlog.empty()) {
                    progressed = true;
                    log(wlog);
                }
            }
            if (!was_suspended)
                ok1 = true;
            plat::Lock l(w->CS1);
            // Only the position directly after the counter may move it, and the flag keeps the
            // same position from being counted twice.
            if (w->ind == shared_->last_in_order.load() + 1 && w->suspended() && w->report_empty() &&
                !w->last_processed_flag) {
                ++shared_->last_in_order;
                w->last_processed_flag = true;
                advance_order();
            }
        }
        // Positions not yet handed out keep the loop going even when all workers are at rest.
        ok1 = ok1 || p + 1 < n_all;
        if (ok1 && !progressed)
            shared_->wake.wait(1);  // nothing to do until a worker finishes
    }

    n_all = static_cast<int>(source_files.size());
    // Waits for each worker to come to rest and collects what it left after the last poll.
    for (auto& w : workers_) {
        w->wait_suspended(shared_->pause);
        plat::Lock l(w->CS1);
        const std::string buffer = w->take_report();
        const std::string wlog = w->take_watch_log();
        if (!watch_folders && !buffer.empty() && write_to_memo && write_to_log1)
            write_to_log1(buffer, w->ind1, w->ind2, w->ind3);
        if (watch_folders && !wlog.empty())
            log(wlog);
    }
}

void TQelProcess::summary()
{
    const TConvertTexts& T = convert_texts();
    const int done = shared_->success_count;
    log(std::string(CRLF) + T.Label2);
    log(std::string(CRLF) + std::to_string(done) + " " + T.Label3 + " " + std::to_string(n_all) + " " + T.Label4);
    if (done > 0) {
        const std::int64_t ms = plat::steady_ms() - start_time;
        if (ms <= 999) {
            log(std::string(CRLF) + T.Label31 + " " + format_one_decimal(static_cast<double>(ms) / 1000.0) + " sec.");
        } else {
            // The time is rounded to whole seconds before it is split: 125400 ms become 125 s,
            // shown as 2 and 5, and 59600 ms become 60 s, shown as 1 and 0. Below one minute the
            // unrounded time is used, with one decimal.
            const long long sec = std::llround(static_cast<double>(ms) / 1000.0);
            const long long min = sec / 60, rest = sec - 60 * min;
            if (min == 0)
                log(std::string(CRLF) + T.Label31 + " " + format_one_decimal(static_cast<double>(ms) / 1000.0) + " " +
                    T.Label33);
            else
                log(std::string(CRLF) + T.Label31 + " " + std::to_string(min) + " " + T.Label32 + " " +
                    std::to_string(rest) + " " + T.Label33);
        }
    }
    // An empty list has 0 of 0 files done and so counts as fully converted.
    if (done == n_all)
        all_files_converted = true;
    log(CRLF);
}

void TQelProcess::remove_extraction_folders()
{
    // Only the folders this run unpacked archives into; a listed file that
    // happens to lie in the temporary folder is left alone.
    for (const std::string& f : extraction_folders_)
        if (plat::directory_exists(f))
            delete_tree(f);
}

} // namespace tv
