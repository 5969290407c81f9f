#pragma once
// The packaged tools the writer tests use as peers: ImageMagick makes the
// source pages and reads back what was written, ExifTool reads the tags.
#include "platform/cmdline.h"

#include <cstdio>
#include <unistd.h>
#include <string>
#include <vector>

namespace tvtest {

// Debian's ImageMagick and ExifTool by full path: a converter of the same name
// earlier on PATH may be something else.
inline const std::string kConvert = "/usr/bin/convert";
inline const std::string kIdentify = "/usr/bin/identify";
inline const std::string kExiftool = "/usr/bin/exiftool";

/// Runs a command (arguments quoted for the shell here) and returns its
/// standard output; empty when it cannot be run.
inline std::string run_capture(const std::vector<std::string>& argv)
{
    std::string command;
    for (const std::string& a : argv)
        command += plat::shell_quote(a) + " ";
    command += "2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline bool have_program(const std::string& path)
{
    return ::access(path.c_str(), X_OK) == 0;
}

/// The three peers together.
inline bool have_peers() { return have_program(kConvert) && have_program(kIdentify) && have_program(kExiftool); }

/// ImageMagick's formatted description of the first image of a file.
inline std::string identify_format(const std::string& path, const std::string& format)
{
    return run_capture({kIdentify, "-format", format, path + "[0]"});
}

inline std::string identify_verbose(const std::string& path)
{
    return run_capture({kIdentify, "-verbose", path});
}

/// One tag as ExifTool prints it with -s3 (value only).
inline std::string exif_tag(const std::string& path, const std::string& tag)
{
    std::string v = run_capture({kExiftool, "-s3", "-" + tag, path});
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

} // namespace tvtest
