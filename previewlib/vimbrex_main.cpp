// Vimbrex: applies an action chain to one image file and writes the result to
// another, in a process of its own. Arguments: source document, input image,
// output image, A, B, temporary folder, then one action line each. It always
// exits with 0; the output file alone is the result.
#include "engine/core/declare.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"
#include "previewlib/apply_edit_command.h"

#include <string>
#include <vector>

namespace {

void run(int argc, char** argv)
{
    if (argc < 8)
        return;
    const std::string source = argv[1], input = argv[2], output = argv[3];
    int a = 0, b = 0;
    // A scale of zero or below has no meaning either.
    if (!tv::str_to_int_strict(argv[4], a) || !tv::str_to_int_strict(argv[5], b) || a <= 0 || b <= 0)
        return;
    tv::begin_edit(a, b, argv[6]);
    const std::vector<std::string> lines(argv + 7, argv + argc);

    TIXBitmap page;
    auto io = TImageIO::CreateFromBitmap(&page);
    io->LoadFromFileAuto(input);
    if (io->Aborting() || page.Width() <= 0 || page.Height() <= 0)
        return;
    tv::apply_edit_lines(lines, a, b, source, page, true);
    tv::edit_result_to_24bit(page);
    // The parameters still describe the input; a true-colour page is
    // written in true colour.
    if (page.PixelFormat() == ix24RGB) {
        io->Params().SetBitsPerSample(8);
        io->Params().SetSamplesPerPixel(3);
    }
    io->Params().SetBMP_Compression(ioBMP_UNCOMPRESSED);
    io->Params().SetJPEG_Quality(90);
    bool saved = false;
    try {
        io->SaveToFile(output);
        saved = !io->Aborting();
    } catch (const std::exception&) {
    }
    // The caller takes any output file for the result, so a failed save
    // leaves none.
    if (!saved)
        plat::delete_file(output);
}

} // namespace

int main(int argc, char** argv)
{
    const TIXLibraryScope library;
    try {
        run(argc, argv);
    } catch (...) {
        // Unreadable input or unwritable output: no output file.
    }
    return 0;
}
