#pragma once
/// The archive readers unpack with 7-Zip and read what the archive holds.
#include <string>
#include <vector>

namespace tv
{

/// Archives read out of archives go no deeper than this: a file nested
/// further is not read (an archive of itself would never end otherwise).
constexpr int kMaxArchiveDepth = 8;

/// Runs 7-Zip in the mode ("e -y" flat, "x -y" with folders) on the archive
/// into the folder; what the folder then holds is what counts.
void unpack_archive(const std::string& mode, const std::string& archive, const std::string& folder);

/// The files (no folders) at the top of a folder, in listing order, with
/// their full paths; only those with the lower-cased extension when given.
std::vector<std::string> folder_files(const std::string& folder, const std::string& ext = {});

} // namespace tv
