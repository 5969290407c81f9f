#pragma once
// Scratch folders, job settings and file helpers of the reading and writing
// step tests.
#include "engine/core/declare.h"
#include "imaging/container/ixlibrary.h"
#include "engine/core/main_settings.h"
#include "engine/formats/library_io.h"
#include "imaging/io/iocodecs.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tvtest {

/// A fresh folder with the engine's temporary folder inside and the program
/// folder pointing at the built programs (whose utl folder the steps use).
class FormatsScratch {
public:
    FormatsScratch()
    {
        std::string templ = plat::system_temp_folder() + "/tv_formats_XXXXXX";
        dir_ = ::mkdtemp(templ.data());
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ::setenv("TERVALON_COMMON_DIR", (dir_ + "/common").c_str(), 1);
        ::setenv("TERVALON_PROGRAM_DIR", TERVALON_BIN_DIR, 1);
        temp_ = dir_ + "/temp/";
        plat::force_directories(temp_);
        tv::set_declare_temp_folder(temp_);
        settings.SetDefault();
        settings.temp_folder = temp_;
    }
    ~FormatsScratch()
    {
        ::unsetenv("TERVALON_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    FormatsScratch(const FormatsScratch&) = delete;
    FormatsScratch& operator=(const FormatsScratch&) = delete;

    const std::string& dir() const { return dir_; }
    const std::string& temp() const { return temp_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    /// Names in the engine's temporary folder.
    std::vector<std::string> temp_entries() const { return plat::list_folder(temp_); }

    tv::TMainSettings settings;

private:
    std::string dir_;
    std::string temp_;
};

/// A page format the library reads, for the pages handed to the writer; ""
/// while it reads none of them.
inline std::string readable_page_ext()
{
    LibraryInitialize();
    const TIXCodecs& c = IXCodecs();
    if (c.TIFFRead)
        return "tif";
    if (c.PNGRead)
        return "png";
    if (c.BMPRead)
        return "bmp";
    if (c.JpegRead)
        return "jpg";
    return "";
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(plat::write_file_bytes(path, bytes));
}

} // namespace tvtest
