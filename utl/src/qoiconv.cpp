// utl/qoiconv.exe IN OUT.qoi: the engine's QOI writer. The page the engine
// hands over (a PNG) is read by the image library and written by the own
// codec; its alpha is kept when some pixel is not opaque.
#include "imaging/codecs/qoiimage.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "utl/qoiconv.exe: usage: IN OUT.qoi\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    TIXLibraryScope library;
    try {
        TIXBitmap image;
        auto io = TImageIO::CreateFromBitmap(&image);
        io->LoadFromFileAuto(in);
        if (io->Aborting() || image.IsEmpty()) {
            std::fprintf(stderr, "utl/qoiconv.exe: cannot read %s\n", in.c_str());
            return 1;
        }
        TQoiImage qoi;
        qoi.SetImageRec(QoiFromIXBitmap(&image));
        // Written under a side name first, so a failed run leaves no half file.
        const std::string part = out + ".part";
        try {
            qoi.SaveToFile(part);
        } catch (...) {
            std::remove(part.c_str());
            throw;
        }
        if (std::rename(part.c_str(), out.c_str()) != 0) {
            std::remove(part.c_str());
            std::fprintf(stderr, "utl/qoiconv.exe: cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "utl/qoiconv.exe: %s\n", e.what());
        return 1;
    }
    return 0;
}
