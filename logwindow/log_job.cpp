/*
 * Turns the program's arguments into a prepared job. read_command_line picks context or file mode;
 * that mode loads the file list, prepares the job files and appends to engine_args in the order
 * the engine receives them. The save place travels through shared fields: read_places fills them
 * from the job file, and read_command_line derives dest_folder from them last. A job file is
 * edited in memory by name_list and reaches the disk only with update_file.
 */
#include "logwindow/log_job.h"

#include "frontend/main/declare_new.h"
#include "platform/cmdline.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tv {

namespace {

constexpr auto kUtf16 = plat::TextEncoding::Utf16LE;

// Lowered so that a name ending in ".CFG" is recognised like one ending in ".cfg".
std::string lower_ext(const std::string& path) { return plat::lower_ascii(plat::extract_file_ext(path)); }

/// The text split at every "**" (a menu handler that passes several files in
/// one line joins them so).
std::vector<std::string> split_at_stars(const std::string& line)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = line.find("**"); at != std::string::npos; at = line.find("**", from)) {
        parts.push_back(line.substr(from, at - from));
        from = at + 2;
    }
    // What follows the last "**" is a part too: "a**b" gives "a" and "b", a text without stars
    // comes back whole, and "a**" ends in an empty part.
    parts.push_back(line.substr(from));
    return parts;
}

} // namespace

void TLogJob::read_command_line(const std::vector<std::string>& args)
{
    dest_folder.clear();
    save_option = 0;
    n_act = 0;
    engine_args.clear();
    lst_file.clear();
    show_log = true;
    close_if_success = false;
    if (args.size() < 2) {
        mode = Mode::none;
        return;
    }
    // Context mode needs exactly three arguments and "context" somewhere in the first, which
    // "context_new" meets as well; everything else of two or more arguments is file mode.
    if (args.size() == 3 && args[0].find("context") != std::string::npos)
        read_context_mode(args);
    else
        read_file_mode(args);

    // Must follow the mode's own reading: the log name is the engine's last argument, and
    // init_context may have turned show_log off, in which case the engine gets no log name.
    log_file = frontend::temp_path() + ".log";
    if (show_log)
        add_engine_arg(log_file);

    // File mode has already filled dest_folder for a fixed folder; the other cases are settled
    // here, once the list is loaded. With a first file "/in/a.png", option 0 gives its folder, and
    // option 1 with the subfolder "out" gives "/in/out".
    if (dest_folder.empty() && !files.empty()) {
        const std::string first_folder = plat::extract_file_path(files.front());
        if (save_option == 0)
            dest_folder = first_folder;
        else if (save_option == 1)
            dest_folder = plat::with_slash(first_folder) + save_subfolder;
        else if (save_option == 2)
            dest_folder = save_folder;
    }
}

void TLogJob::read_context_mode(const std::vector<std::string>& args)
{
    mode = Mode::context;
    context_type = args[0];
    context_ind = frontend::str_to_int_or_zero(args[1]);
    tmp_cfg = frontend::temp_path() + ".cfg";
    tmp_act = frontend::temp_path() + ".act";
    lst_file = args[2];
    // Has to run before get_files: it may rewrite a one-line list as one name per line, and the
    // rows are made from those lines.
    init_context();
    get_files(lst_file);
    add_engine_arg("3");
    add_engine_arg(tmp_cfg);
    if (plat::file_exists(tmp_act))
        add_engine_arg(tmp_act);
}

void TLogJob::read_file_mode(const std::vector<std::string>& args)
{
    mode = Mode::file;
    // Arguments are told apart by extension alone, in whatever order they come; a later one of the
    // same kind replaces the earlier in the job's fields.
    for (const std::string& arg : args) {
        const std::string ext = lower_ext(arg);
        if (ext == ".cfg") {
            cfg_file = arg;
            dest_folder = get_dest_folder(cfg_file);
        } else if (ext == ".act") {
            act_file = arg;
            n_act = get_n_act(act_file);
        } else if (ext == ".txt") {
            get_files(arg);
        }
        // The list reaches the engine through the job file, never as an argument.
        if (ext != ".txt")
            add_engine_arg(arg);
    }
    // Done after the loop because the list may be given before or after the job file, and both
    // names are needed.
    lst_to_cfg(lst_file, cfg_file);
}

void TLogJob::init_context()
{
    if (context_type == "context_new" && plat::file_exists(lst_file)) {
        const auto lines = plat::read_lines(lst_file, kUtf16);
        // Only a one-line list can be a joined one; a list that already has several lines is left
        // as it is.
        if (lines && lines->size() == 1)
            plat::write_lines(lst_file, split_at_stars(lines->front()), plat::TextEncoding::Utf16LEBom);
    }

    const plat::IniFile menu(frontend::context_ini, kUtf16);
    const std::string section = "Item" + std::to_string(context_ind);
    const std::string cfg = menu.read_string(section, "cfg", "");
    const std::string act = menu.read_string(section, "act", "");
    // An item without these keys shows its log and has close_if_success set, unlike file mode,
    // where it stays false.
    show_log = menu.read_bool(section, "log", true);
    close_if_success = menu.read_bool(section, "close", true);

    // The changes go into the copy, so the menu item's own .cfg keeps its content. The tests run
    // left to right: with the list missing the copy is still made, but neither the list name nor
    // the save place is handled.
    if (plat::file_exists(cfg) && plat::copy_file(cfg, tmp_cfg) && plat::file_exists(lst_file)) {
        plat::IniFile job(tmp_cfg, kUtf16);
        name_list(job, lst_file);
        read_places(job);
        job.update_file();
    }
    if (plat::file_exists(act))
        plat::copy_file(act, tmp_act);
}

void TLogJob::get_files(const std::string& file)
{
    lst_file = file;
    files.clear();
    if (!plat::file_exists(file))
        return;
    // A list that exists but cannot be read counts as an empty one.
    files = plat::read_lines(file, kUtf16).value_or(std::vector<std::string>{});
    n_files = static_cast<int>(files.size());
}

bool TLogJob::lst_to_cfg(const std::string& lst_file, const std::string& cfg_file)
{
    // Without a list the job stays as it was given; a job file is never made up.
    if (lst_file.empty() || !plat::file_exists(cfg_file))
        return false;
    plat::IniFile job(cfg_file, kUtf16);
    // The file is written only when the name could be stored; otherwise it stays untouched on
    // disk.
    return name_list(job, lst_file) && job.update_file();
}

bool TLogJob::name_list(plat::IniFile& job, const std::string& lst_file)
{
    try {
        job.write_string("Main", "Use_file_list", lst_file);
        return true;
    } catch (const plat::IniValueError&) {
        // A list name with a line break cannot be stored; the job runs without it.
        return false;
    }
}

// The call matters even when the result is empty: read_places also sets save_option and
// save_subfolder, which read_command_line needs for options 0 and 1.
std::string TLogJob::get_dest_folder(const std::string& cfg_file)
{
    read_places(plat::IniFile(cfg_file, kUtf16));
    return save_option == 2 ? save_folder : std::string();
}

void TLogJob::read_places(const plat::IniFile& ini)
{
    // The present values serve as defaults, so a missing folder key keeps what was there, while a
    // missing Option1 counts as 2, the fixed folder.
    save_folder = ini.read_string("Places", "Folder1", save_folder);
    save_subfolder = ini.read_string("Places", "Subfolder1", save_subfolder);
    save_option = ini.read_integer("Places", "Option1", 2);
}

int TLogJob::get_n_act(const std::string& act_file) { return frontend::count_lines(act_file); }

std::string TLogJob::engine_command() const
{
    // No separator is needed, as add_engine_arg puts a blank before each argument.
    return plat::quote_argument(frontend::app_folder + "Dravik8") + engine_args;
}

void TLogJob::add_engine_arg(const std::string& arg)
{
    // Every argument goes through the quoting helper, the launch type too: no
    // argument can split into more or change what the engine is asked to do.
    engine_args += " " + plat::quote_argument(arg);
}

} // namespace tv
