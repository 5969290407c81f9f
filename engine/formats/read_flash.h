#pragma once
/// Helpers of the Flash movie readers.
#include <string>
#include <vector>

namespace tv {

/// The extractor's options for the movie's bitmaps from its object list: the
/// last line beginning " [-j]" gives "-j ID" items, then the last line
/// beginning " [-p]" gives "-p ID" items, in listed order. Identifiers are
/// taken after the line's first ")" and blank, split at ", "; only numbers
/// are kept, so the list cannot add other options to the extractor's command.
std::vector<std::pair<std::string, std::string>> swf_object_items(const std::string& listing);

} // namespace tv
