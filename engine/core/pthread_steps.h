#pragma once
// Internal to the worker: helpers its steps share, and the page and PDF tools
// they call.
#include <functional>
#include <string>

namespace tv {

/// The moment in the user's short date and long time form, for watch lines.
std::string watch_time_now();
/// True when `file` is the working file or the listed source: never deleted.
bool is_source_of(const std::string& file, const std::string& working, const std::string& original);

/// A new temporary TIFF holding the pages of `file` (TIFF or GIF, page
/// numbers from 1) that `keep` accepts, in their own pixel format; "" when
/// the file has a single page or none was kept.
std::string select_pages(const std::string& file, const std::function<bool(int)>& keep, int pause);
/// A new temporary TIFF without the blank pages of `file`; `any_kept` tells
/// whether a page remained. "" when nothing had to be dropped.
std::string drop_blank_pages(const std::string& file, int accuracy, int pause, bool& any_kept);

} // namespace tv
