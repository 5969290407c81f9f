#pragma once
/// Camera-RAW development options.
#include <string>

namespace tv
{

class TMainSettings;

/// True when the image library's own camera reader knows the file by its
/// content (or a camera file in TIFF form by its extension).
bool is_camera_file(const std::string& path);

/// The raw developer's options from the job's [RAW_read] settings.
std::string raw_developer_options(const TMainSettings& settings);

} // namespace tv
