#include "engine/core/qelprocess.h"

#include "engine/core/declare.h"
#include "platform/paths.h"

namespace tv {

int TQelProcess::Execute()
{
    tool_stop_flag = false;

    if (ParamStr1.empty() || ParamStr1[0] < '1' || ParamStr1[0] > '9') {
        log("Error! Unknown type of conversion.\r\n");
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
    settings->SetDefault();
    settings->cfg_file = cfg_file;
    settings->changed_multipage_option = false;
    try {
        settings->read_ini_settings(cfg_file, 2);
    } catch (const EInOutError&) {
        // Without this line the caller would see an empty run reported as
        // finished, with no hint that the job never started.
        log("Error! Unable to read the job file: " + cfg_file + "\r\n");
        return kJobFileUnreadable;
    }
    set_declare_temp_folder(settings->temp_folder);

    act_file = file_ext_lower(ParamStr3) == ".act" && plat::file_exists(ParamStr3) ? ParamStr3 : std::string();
    return kAllConverted;
}

} // namespace tv
