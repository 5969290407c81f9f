#pragma once
/// One job of the log window, without widgets: the command line it was
/// started with (file mode from the front end, context mode from the file
/// manager's menu), the job files prepared for the engine, the file list whose
/// lines become the rows, the folder "Show converted files..." opens and the
/// engine's command line.
#include <string>
#include <vector>

namespace plat {
class IniFile;
}

namespace tv {

class TLogJob {
public:
    enum class Mode {
        none,     ///< fewer than two arguments: nothing to do
        file,     ///< "1", the .cfg, the .act and the .txt of a conversion
        context,  ///< "context" or "context_new", an item number, a list file
    };

    /// Reads the arguments (without the program's name) and prepares the job:
    /// the job files, the rows' list, the log name and the engine's command
    /// line. Needs the shared paths (frontend::init_paths).
    void read_command_line(const std::vector<std::string>& args);

    /// Context mode: splits a one-line "context_new" list at "**", reads the
    /// item from the menu list and copies its .cfg and .act into tmp_cfg and
    /// tmp_act, the copy of the .cfg naming the list.
    void init_context();
    /// Loads the file list (UTF-16) into `files`; a missing list gives no rows.
    void get_files(const std::string& file);
    /// Writes [Main] Use_file_list := lst_file into the existing job file;
    /// false when it is missing or cannot be written.
    static bool lst_to_cfg(const std::string& lst_file, const std::string& cfg_file);
    /// Reads the job's first save place; its folder when the place is a fixed
    /// folder (option 2), else empty.
    std::string get_dest_folder(const std::string& cfg_file);
    /// Lines of the action chain.
    static int get_n_act(const std::string& act_file);

    /// The engine's whole command line: its quoted path and engine_args.
    std::string engine_command() const;
    /// Whether the main window's stored position is read: in file mode when a
    /// .cfg was given, always in context mode.
    bool reads_window_pos() const { return mode == Mode::context || !cfg_file.empty(); }

    Mode mode = Mode::none;
    std::string context_type;
    int context_ind = 0;
    std::string tmp_cfg, tmp_act;  ///< context mode's copies of the item's job files
    std::string lst_file, cfg_file, act_file;
    std::string log_file;          ///< the run log the engine writes
    bool show_log = true;
    bool close_if_success = false;
    int n_act = 0;
    int n_files = 0;
    std::vector<std::string> files;
    std::string save_folder, save_subfolder;
    int save_option = 0;
    std::string dest_folder;
    /// The engine's arguments, each after a blank, every one quoted.
    std::string engine_args;

private:
    void read_file_mode(const std::vector<std::string>& args);
    void read_context_mode(const std::vector<std::string>& args);
    void add_engine_arg(const std::string& arg);
    /// Sets [Main] Use_file_list in a loaded job file; false when the name
    /// cannot be stored.
    static bool name_list(plat::IniFile& job, const std::string& lst_file);
    /// The first save place of a loaded job file.
    void read_places(const plat::IniFile& ini);
};

} // namespace tv
