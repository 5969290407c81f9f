#pragma once
/// Tips: hints about the consequences of the current choices, rebuilt from
/// the settings, the input formats and the output format.
#include <functional>
#include <string>
#include <vector>

namespace frontend {

class TMainSettings;

/// The tips' layouts on the hidden strings form, by number.
enum TipLayout : int {
    kTipMultipage = 1,
    kTipVectorToRaster = 2,
    kTipRasterToVector = 3,
    kTipDelete = 4,
    kTipAdobe = 5,
    kTipVectorActions = 6,
};

struct TTips {
    std::vector<int> layouts; ///< in the order they are shown
    bool warning = false;     ///< one of delete, Adobe resolution, actions on vectors
};

/// An output format (lower case) that counts as raster; PDF does.
bool raster_output(const std::string& out);

/// The tips for these settings; `has_any` tells whether the input formats
/// hold one of a ";a;b;" list; `action_tabs` is the length of the chain.
TTips build_tips(const TMainSettings& s, const std::function<bool(const std::string&)>& has_any, int action_tabs);

} // namespace frontend
