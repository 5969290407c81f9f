/*
 * Fills the message texts of a conversion from a language file and hands out one set shared by the
 * process. Loading walks a table that pairs each key with the address of its member. Nothing here
 * locks, so loading must end before other threads read.
 */
#include "engine/core/convert_texts.h"

#include "platform/ini.h"
#include "platform/paths.h"

#include <utility>

namespace tv {

void TConvertTexts::load(const std::string& lang_file)
{
    if (!plat::file_exists(lang_file))
        return;
    plat::IniFile Reg1(lang_file);
    // A text without a row here keeps its built-in default.
    const std::pair<const char*, std::string*> keys[] = {
        {"Label1", &Label1},       {"Label2", &Label2},         {"Label3", &Label3},
        {"Label4", &Label4},       {"Label8", &Label8},         {"Label10", &Label10},
        {"Label11", &Label11},     {"Label12", &Label12},       {"Label13", &Label13},
        {"Label14", &Label14},     {"Label15", &Label15},       {"Label16", &Label16},
        {"Label17", &Label17},     {"Label18", &Label18},       {"Label19", &Label19},
        {"Label20", &Label20},     {"Label21", &Label21},       {"Label22", &Label22},
        {"Label23", &Label23},     {"Label24", &Label24},       {"Label25", &Label25},
        {"Label26", &Label26},     {"Label27", &Label27},       {"Label28", &Label28},
        {"Label10_new", &Label10_new}, {"Label11_new", &Label11_new}, {"Label12_new", &Label12_new},
        {"Label13_new", &Label13_new}, {"Label29", &Label29},   {"Label30", &Label30},
        {"Label31", &Label31},     {"Label32", &Label32},       {"Label33", &Label33},
    };
    // A second load therefore keeps the earlier file's text for a key the new file lacks.
    for (const auto& [key, text] : keys)
        *text = Reg1.read_string("fConvert", std::string(key) + ".Text", *text);
}

TConvertTexts& convert_texts()
{
    // Built on the first call with the English defaults; load has to be called separately.
    static TConvertTexts texts;
    return texts;
}

} // namespace tv
