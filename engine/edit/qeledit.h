#pragma once
/// The editing step (`TQelEdit`): applies a job's action chain to every page of
/// the image that the reading step left, one object per worker.
#include <string>

namespace tv {

class TMainSettings;

/// Scale factor of the editing routines: pixel sizes, radii and amounts of the
/// actions are divided by it. Set by the run before any worker starts.
extern float edit_scale;

class TQelEdit {
public:
    /// Result codes of Edit.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kNothingChanged = 33;

    TMainSettings* pSettings = nullptr;
    std::string act_file;           ///< the action chain; empty: none
    std::string file_name;          ///< working source file
    std::string original_filename;  ///< source as listed
    std::string s_file;             ///< input TIFF
    std::string o_file;             ///< output TIFF
    int original_bs = 0, original_sp = 0;
    bool check_change = false;
    bool was_changed = false;

    /// Applies the chain to every page of s_file and writes o_file; appends
    /// its report lines to Log. 0 on success, 33 when nothing needed
    /// changing, another code on failure. Sets SimpleConversion when o_file
    /// already is the final result.
    int Edit(std::string& Log, const std::string& DoneText, const std::string& FailText,
             const std::string& SkippedText, const std::string& PageText, bool& SimpleConversion);
};

} // namespace tv
