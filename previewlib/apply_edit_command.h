#pragma once
/// The preview's action-line dispatcher: one action line applied to one image
/// through the same editing routines the engine runs. Shared by the preview
/// library and its console program.
#include "engine/edit/declare_edit.h"

#include <cstddef>
#include <string>
#include <vector>

class TIXBitmap;

namespace tv {

/// One row of the preview's vocabulary.
struct TPreviewKeyword {
    const char* name;      ///< lower case; the CHANGE_TO family upper case
    TActionCounts counts;  ///< the parameter counts that run the row
    bool guarded;          ///< errors stay inside the row
    /// Converts the parameters where the preview differs from the engine;
    /// nullptr: the engine's row of the same name runs.
    int (*own)(const TActionLine&);
};

/// The rows in the order a line's name is compared with them.
const TPreviewKeyword* preview_keywords(std::size_t& count);

/// Applies one action line to the page. Most actions absorb their errors; the
/// unguarded ones (square, canvas_size and the picture actions) let an
/// unreadable integer parameter or a failing routine throw to the caller.
/// Does nothing while a stop request is pending.
void apply_edit_command(const std::string& line, const std::string& source_file, TIXBitmap& page);

/// The editing globals for one chain: the temporary folder, whether the edit
/// runs at full size (A = B = 1) and no stop request.
void begin_edit(int a, int b, const std::string& temp_folder);
/// Whether the edit starting now runs at full size, with no stop request.
void reset_stop(bool full_size);
/// A stop request from any thread; it counts only while a full-size edit runs.
void request_stop();

/// Applies the lines in order at the scale A / B until a stop request comes.
/// Guarded, a line that throws is skipped; otherwise the error ends the chain.
/// A and B must be above 0.
void apply_edit_lines(const std::vector<std::string>& lines, int a, int b, const std::string& source_file,
                      TIXBitmap& page, bool guarded);

/// Results leave the preview in 24 bits when the chain left them 1-bit.
void edit_result_to_24bit(TIXBitmap& page);

} // namespace tv
