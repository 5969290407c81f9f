#pragma once
/// Camera-RAW development options.
#include <string>

namespace tv {

class TMainSettings;

/// The raw developer's options from the job's [RAW_read] settings.
std::string raw_developer_options(const TMainSettings& settings);

} // namespace tv
