#pragma once
/// The run of one conversion job (`TQelProcess`): launch type, job file and
/// settings. The program entry fills its fields and calls Execute.
#include "engine/core/main_settings.h"
#include "engine/core/run_log.h"

#include <memory>
#include <string>

namespace tv {

class TQelProcess {
public:
    /// Results of Execute.
    enum Result : int {
        kAllConverted = 0,
        kUnknownType = 2,
        kNoTempFolder = 3,
        kNotAJobFile = 4,
        kJobFileUnreadable = 5,
        kNotAllConverted = 8,
    };

    int Execute();

    // Set by the program entry
    std::string ParamStr1;  ///< mode code; its first character is the launch type
    std::string ParamStr2;  ///< job settings path
    std::string ParamStr3;  ///< action chain path, empty when none
    std::string watch_mask, watch_ex_mask, watch_ex_folder;
    bool write_to_memo = false;
    TArg write_to_log;
    TArg1 write_to_log1;

    // State of the run
    int type1 = 0;
    bool context_menu = false, watch_folders = false, console = false;
    std::string cfg_file, act_file;
    std::unique_ptr<TMainSettings> settings;

private:
    void log(const std::string& text)
    {
        if (write_to_log)
            write_to_log(text);
    }
};

} // namespace tv
