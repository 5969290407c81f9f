// Live-preview latency: a 24-megapixel JPEG reduced to its 1000-pixel working
// image by resize_and_set_bmp, then edit_file_new with A / B = 6000 / 1000 and
// a five-action chain, median of 20 calls; beside ImageMagick on one thread
// doing a like chain on the same 1000-pixel BMP, its load and save subtracted.
// Run it pinned to one core: taskset -c 0 build/bin/preview_bench [build/bin]
#include "bench/bench_util.h"
#include "previewlib/vimbra.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
F symbol(void* lib, const char* name)
{
    return reinterpret_cast<F>(::dlsym(lib, name));
}

} // namespace

int main(int argc, char** argv)
{
    const std::string bin = argc > 1 ? argv[1] : "build/bin";
    void* lib = ::dlopen((bin + "/libVimbra.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!lib) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    const auto create_bmp = symbol<decltype(&::create_bmp)>(lib, "create_bmp");
    const auto resize = symbol<decltype(&::resize_and_set_bmp)>(lib, "resize_and_set_bmp");
    const auto edit = symbol<decltype(&::edit_file_new)>(lib, "edit_file_new");
    const auto release = symbol<decltype(&::FreeProcessBuff)>(lib, "FreeProcessBuff");

    TBenchScratch scratch("tv_preview_bench_");
    const std::string jpg = scratch.Path + "/photo.jpg", bmp = scratch.Path + "/preview.bmp";
    if (!BenchSh("/usr/bin/convert -seed 7 -size 1500x1000 plasma:fractal -blur 0x3 -resize 6000x4000! "
                 "-attenuate 0.35 +noise Gaussian -quality 90 '" + jpg + "'")) {
        std::fprintf(stderr, "ImageMagick could not make the source\n");
        return 1;
    }
    std::ifstream in(jpg, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    create_bmp();
    void* out = nullptr;
    std::int32_t size = static_cast<std::int32_t>(bytes.size());
    resize(bytes.data(), &out, &size, 1000, 667);
    if (!out) {
        std::fprintf(stderr, "resize_and_set_bmp gave no image\n");
        return 1;
    }
    std::ofstream(bmp, std::ios::binary).write(static_cast<const char*>(out), size);
    release(out);

    const std::u16string chain =
        u"gaussian_blur(12)\nbc(10;10)\nhue_sat(20;30)\nunsharp_mask(60)\nrotate(7;255;255;255)\n";
    std::vector<double> ours;
    for (int i = 0; i < 20; ++i) {
        void* result = nullptr;
        std::int32_t n = 0;
        ours.push_back(BenchSeconds([&] { edit(&result, &n, chain.c_str(), 6000, 1000, u"/tmp/", u""); }));
        if (result)
            release(result);
    }
    // The preview's BMP encoding is part of its call, so ImageMagick writes one too.
    const std::string magick = "/usr/bin/convert -limit thread 1 '" + bmp + "' ";
    const std::string work = "-gaussian-blur 0x2 -brightness-contrast 10x10 -modulate 100,130,111 "
                             "-unsharp 0x1+0.6 -background white -rotate -7 ";
    std::vector<double> theirs;
    for (int i = 0; i < 20; ++i) {
        const double base = BenchSeconds([&] { BenchSh(magick + "'" + scratch.Path + "/base.bmp'"); });
        theirs.push_back(BenchSeconds([&] { BenchSh(magick + work + "'" + scratch.Path + "/im.bmp'"); }) - base);
    }
    std::printf("edit_file_new, 1000 x 667, A/B 6000/1000: %.1f ms per chain (median of 20)\n",
                median(ours) * 1000);
    std::printf("ImageMagick, one thread, load and save subtracted: %.1f ms\n", median(theirs) * 1000);
    return 0;
}
