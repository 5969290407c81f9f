#pragma once
/// The editing step (`TQelEdit`): applies a job's action chain to every page of
/// the image that the reading step left, one page in memory at a time, and
/// writes the edited pages into a new multi-page TIFF. One object per worker.
#include <memory>
#include <string>
#include <vector>

class TIXBitmap;
class TImageIO;

namespace tv {

class TMainSettings;
struct TActionKeyword;

class TQelEdit {
public:
    /// Result codes of Edit.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kPageNotLoaded = 3;
    static constexpr int kNothingChanged = 33;

    TQelEdit();
    ~TQelEdit();
    TQelEdit(const TQelEdit&) = delete;
    TQelEdit& operator=(const TQelEdit&) = delete;

    std::string file_name;             ///< the file being converted
    std::string s_file;                ///< the intermediate image to edit
    std::string o_file;                ///< receives the edited pages (".tif")
    std::string split_file;            ///< side file of a split page
    std::string separate_file;         ///< side file of a channel separation
    std::string gif_watermarked_file;  ///< side file of an animated watermark
    TMainSettings* pSettings = nullptr;
    std::string act_file;              ///< the action chain; empty: none
    std::string log1;                  ///< the report of the current call
    std::string original_filename;     ///< the list entry the file came from
    /// Why the first failed line of the last call failed ("caption: reason"),
    /// or which page could not be read; for the file's failure line.
    std::string fail_reason;
    // Set by the worker for the steps after this one.
    int original_bs = 0, original_sp = 0;
    /// For each page written, the delay (hundredths of a second) its GIF
    /// frame had, 0 for a page of another kind: the edited TIFF keeps no
    /// timing, and an animation written from it keeps its own.
    std::vector<int> page_delays;
    bool check_change = false;
    bool was_changed = false;

    /// Applies the chain to every page of s_file and writes o_file. Log
    /// receives the report, also when an exception leaves the chain: then up
    /// to the line it failed, with its reason. 0 when every line
    /// succeeded, 1 when one failed, 3 when a page did not load, 33 for a
    /// transparency-only call on a page without alpha.
    int Edit(std::string& Log, const std::string& lbDone, const std::string& lbFail, const std::string& lbSkipped,
             const std::string& lbPage, bool& simple_conversion);

    void print_log1(const std::string& _str);
    void print_log2(const std::string& _str);

private:
    class Call;
};

} // namespace tv
