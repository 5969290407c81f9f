#pragma once
// The preview library loaded as the front end loads it, the images it hands
// out decoded by ImageMagick, and chains run through Dravik8 for comparison.
#include "../engine2/run_util.h"

#include "engine/core/declare.h"
#include "vimbra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace tvtest {

/// The sixteen exports, found by name.
struct VimbraApi {
    void* handle = nullptr;
#define TV_VIMBRA_EXPORTS(X)                                                                                         \
    X(FreeProcessBuff) X(Process) X(save_page) X(get_info) X(edit_file_new) X(edit_file) X(resize_and_set_bmp)       \
    X(read_file) X(edit_file_stylize) X(set_bmp_stylize) X(stop) X(set_bmp) X(create_bmp) X(set_bmp_size)            \
    X(get_bmp_size) X(free_bmp)
#define TV_MEMBER(name) decltype(&::name) name = nullptr;
    TV_VIMBRA_EXPORTS(TV_MEMBER)
#undef TV_MEMBER
    int found = 0;

    static std::string path() { return std::string(TERVALON_BIN_DIR) + "/libVimbra.so"; }

    VimbraApi()
    {
        // Mapped to the end of the process, as the front end keeps it.
        handle = ::dlopen(path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle)
            return;
#define TV_LOOKUP(name)                                                                                              \
    name = reinterpret_cast<decltype(name)>(::dlsym(handle, #name));                                                 \
    found += name != nullptr;
        TV_VIMBRA_EXPORTS(TV_LOOKUP)
#undef TV_LOOKUP
    }
    ~VimbraApi()
    {
        if (handle)
            ::dlclose(handle);
    }
    VimbraApi(const VimbraApi&) = delete;
    VimbraApi& operator=(const VimbraApi&) = delete;
};

/// A buffer of the library, released through it.
struct Buffer {
    const VimbraApi& api;
    void* data = nullptr;
    std::int32_t size = 0;
    explicit Buffer(const VimbraApi& a) : api(a) {}
    ~Buffer() { reset(); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    void reset()
    {
        if (data)
            api.FreeProcessBuff(data);
        data = nullptr;
        size = 0;
    }
    std::string bytes() const { return data ? std::string(static_cast<const char*>(data), size) : std::string(); }
};

struct Pixels {
    int width = 0, height = 0;
    std::string rgb;
    std::string format;  ///< ImageMagick's name of the file format
};

/// An image file as ImageMagick decodes it, as 8-bit RGB.
inline Pixels decode(const std::string& path, const std::string& scratch)
{
    Pixels p;
    const std::string raw = scratch + "/decoded.rgb", info = scratch + "/info.txt";
    if (!sh("/usr/bin/convert " + plat::shell_quote(path) + " -alpha off -depth 8 -format '%w %h %m' -write info:" +
            plat::shell_quote(info) + " " + plat::shell_quote("rgb:" + raw)))
        return p;
    char format[32] = {0};
    std::sscanf(plat::read_file_bytes(info).value_or("").c_str(), "%d %d %31s", &p.width, &p.height, format);
    p.format = format;
    p.rgb = plat::read_file_bytes(raw).value_or("");
    return p;
}

/// A buffer's image file written out and decoded.
inline Pixels decode_bytes(const std::string& bytes, const std::string& scratch)
{
    const std::string file = scratch + "/buffer.img";
    plat::write_file_bytes(file, bytes);
    return decode(file, scratch);
}

/// Largest difference of one sample; 256 when the sizes differ.
inline int max_difference(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return 256;
    int max = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        max = std::max(max, std::abs(static_cast<unsigned char>(a.rgb[i]) - static_cast<unsigned char>(b.rgb[i])));
    return max;
}

inline std::u16string u16(const std::string& s) { return plat::to_utf16(s); }

/// A smooth photo-like test image of the given size.
inline bool make_photo(const std::string& path, int width, int height, const std::string& extra = "")
{
    return sh("/usr/bin/convert -seed 5 -size " + std::to_string(width / 8) + "x" + std::to_string(height / 8) +
              " plasma:fractal -blur 0x1 -depth 8 -resize " + std::to_string(width) + "x" + std::to_string(height) + "! " +
              extra + " " + plat::shell_quote(path));
}

/// The chain as Dravik8 applies it to one source, the result written as TIFF.
class EngineChain : public RunFixture {
protected:
    Pixels engine_result(const std::string& source, const std::string& chain)
    {
        tv::delete_tree(out);
        write_list({source});
        j.set("Main", "Dest_ext", "TIF");
        write_utf16(act, chain);
        const auto log = run("1", true);
        EXPECT_EQ(log.files.at("1*1*1").end, "_done") << log.files.at("1*1*1").body;
        const std::string base = plat::extract_file_name(source);
        return decode(out + "/" + plat::change_file_ext(base, ".tif"), s.dir());
    }
};

} // namespace tvtest
