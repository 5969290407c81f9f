#include "engine/edit/qeledit.h"

#include "platform/text.h"

namespace tv {

float edit_scale = 1.0f;

namespace {

/// True when the chain file holds at least one line that is not blank.
bool chain_has_actions(const std::string& act_file)
{
    if (act_file.empty())
        return false;
    const auto lines = plat::read_lines(act_file, plat::TextEncoding::Utf16LE);
    if (!lines)
        return false;
    for (const std::string& l : *lines)
        if (!plat::trim(l).empty())
            return true;
    return false;
}

} // namespace

int TQelEdit::Edit(std::string& /*Log*/, const std::string& /*DoneText*/, const std::string& /*FailText*/,
                   const std::string& /*SkippedText*/, const std::string& /*PageText*/, bool& SimpleConversion)
{
    SimpleConversion = false;
    was_changed = false;
    // No action is built into this step yet. An empty chain needs nothing
    // done; any action fails, so that the file is reported as not converted
    // rather than converted without its edits.
    return chain_has_actions(act_file) ? kFailed : kNothingChanged;
}

} // namespace tv
