// What a file claims to be by its first text line.
#include "engine/tools/qeldirect.h"

#include "platform/text.h"

#include <fstream>

namespace tv {

namespace {

/// The first text line of a file, lower-cased (at most 1 KiB of it).
std::string first_line_lower(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    char c = 0;
    while (line.size() < 1024 && in.get(c) && c != '\n' && c != '\r')
        line += c;
    return plat::lower_ascii(line);
}

} // namespace

bool TQelDirect::is_pdf(const std::string& _name)
{
    const std::string line = first_line_lower(_name);
    return line.size() > 4 && line.rfind("%pdf", 0) == 0;
}

bool TQelDirect::is_pdf1_567(const std::string& _name)
{
    const std::string line = first_line_lower(_name);
    return line.size() > 7 && (line.rfind("%pdf-1.6", 0) == 0 || line.rfind("%pdf-1.7", 0) == 0);
}

} // namespace tv
