// QOI images: decoded by the own codec, handed to the image library as an
// RGBA PNG, which becomes o_file.
#include "engine/core/declare.h"
#include "engine/formats/qelread.h"
#include "imaging/codecs/qoiimage.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "platform/paths.h"

namespace tv {

int TQelRead::qoi_read()
{
    const std::string png = temp_path() + ".png";
    {
        TQoiImage qoi;
        // A file that cannot be opened, or an empty one, raises here; the
        // reading step's handler ends the step.
        qoi.LoadFromFile(s_file);
        std::unique_ptr<TIXBitmap> picture = qoi_to_png(qoi.ImageRec());
        if (picture->IsEmpty()) {
            error_text = "not a QOI image, or one cut short";
            return kFailed;
        }
        auto io = TImageIO::CreateFromBitmap(picture.get());
        io->SaveToFile(png);
        if (io->Aborting())
            plat::delete_file(png);
    }
    if (plat::file_exists(png)) {
        try {
            TIXBitmap image;
            auto io = TImageIO::CreateFromBitmap(&image);
            io->LoadFromFile(png);
            plat::delete_file(png);
            if (!io->Aborting() && !image.IsEmpty())
                io->SaveToFile(o_file);
        } catch (const std::exception&) {
            // Only o_file decides.
        }
        plat::delete_file(png);
    }
    return plat::file_exists(o_file) ? kOk : kFailed;
}

} // namespace tv
