#pragma once
/// Readers that hand the source to one program of the tool folder.
#include <string>

namespace tv {

/// The page of a multi-page TIFF to show: the largest (width x height, the
/// earlier on a tie) among the pages of more than 10 colours, else page 0;
/// -1 when the file has no readable page.
int vsi_detail_page(const std::string& tiff);

} // namespace tv
