#pragma once
// Whether the engine takes an action line: its parser reads it and its
// keyword table accepts the parameter count.
#include "engine/core/declare.h"
#include "engine/edit/declare_edit.h"
#include "platform/text.h"

#include <string>

inline bool engine_runs(const std::string& line)
{
    tv::Script_com c;
    tv::command_params(line, c);
    if (c.count < 0)
        return false;
    std::size_t n = 0;
    const tv::TActionKeyword* rows = tv::action_keywords(n);
    const std::string name = plat::lower_ascii(c.name);
    for (std::size_t i = 0; i < n; ++i)
        if (name == plat::lower_ascii(rows[i].keyword))
            return rows[i].counts.accepts(c.count);
    return false;
}
