// Header facts of image files for the engine's content queries.
#include "engine/core/main_settings.h"

namespace tv {

TImageHeader image_header_of(const std::string& /*path*/)
{
    // The image library's front door does not read headers yet: every file
    // is "not known", so that misnamed GIF and TIFF files keep their names
    // and "<orientation>" names read as landscape.
    return TImageHeader{};
}

} // namespace tv
