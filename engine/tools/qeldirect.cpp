#include "engine/tools/qeldirect.h"

namespace tv {

// No route is built into this step yet: every pair is one without a route,
// so callers report the file as failed instead of waiting for output.
int TQelDirect::Direct()
{
    TempFiles.clear();
    param2 = 0;
    return kNoRoute;
}

int TQelDirect::adobe(const std::string&, const std::string&)
{
    TempFiles.clear();
    return kNoRoute;
}

int TQelDirect::vec2vec(const std::string&, const std::string&)
{
    TempFiles.clear();
    return kNoRoute;
}

} // namespace tv
