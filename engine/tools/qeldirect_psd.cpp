// A layered Photoshop file as SVG: every layer an embedded PNG at its own
// place, so the layers stay separate objects.
#include "engine/tools/qeldirect.h"

#include "engine/tools/qeldirect_util.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/io/imageio.h"
#include "imaging/processing/ixview.h"
#include "platform/text.h"

#include <optional>

namespace tv {

using namespace direct;

int TQelDirect::convert_psd2svg(const std::string& source, const std::string& output)
{
    try {
        int W = 0, H = 0;
        {
            TIXBitmap flat;
            auto io = TImageIO::CreateFromBitmap(&flat);
            io->Params().SetPSD_LoadLayers(false);
            io->LoadFromFile(source);
            if (io->Aborting() || flat.IsEmpty())
                return kFailed;
            W = flat.Width();
            H = flat.Height();
        }
        TImageView view;
        view.SetLegacyBitmap(false);
        view.IO()->Params().SetPSD_LoadLayers(true);
        view.IO()->LoadFromFile(source);
        if (view.IO()->Aborting())
            return kFailed;

        // The document is built whole first: a layer that cannot be written
        // fails the file rather than leaving a drawing without it.
        std::string svg = "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\"\r\n  viewBox=\"0 0 " +
                          std::to_string(W) + " " + std::to_string(H) + "\" width=\"" + std::to_string(W) +
                          "\" height=\"" + std::to_string(H) + "\"\r\n  xmlns=\"http://www.w3.org/2000/svg\">\r\n";
        int written = 0;
        for (int i = 0; i < view.LayersCount(); ++i) {
            TIXLayer* layer = view.Layers(i);
            // A file whose first layer lies away from the origin gets a locked,
            // empty background from the container; it is no layer of the file.
            if (i == 0 && layer->Locked && view.LayersCount() > 1)
                continue;
            if (!layer->Bitmap || layer->Bitmap->IsEmpty())
                return kFailed;
            Temps t;
            const std::string png = t.file(".png");
            TIXBitmap work;
            work.Assign(layer->Bitmap);
            {
                auto io = TImageIO::CreateFromBitmap(&work);
                // Colour with the layer's transparency, whatever the fresh
                // parameters would pick.
                io->Params().SetBitsPerSample(8);
                io->Params().SetSamplesPerPixel(3);
                io->SaveToFile(png);
                if (io->Aborting())
                    return kFailed;
            }
            const std::optional<std::string> bytes = plat::read_file_bytes(png);
            if (!bytes || bytes->empty())
                return kFailed;
            std::string b64;
            base64_encode_bytes(*bytes, b64);
            svg += "  <image xlink:href=\"data:image/png;base64," + b64 + "\"\r\n   x=\"" +
                   std::to_string(layer->PosX) + "\" y=\"" + std::to_string(layer->PosY) + "\" height=\"" +
                   std::to_string(work.Height()) + "\" width=\"" + std::to_string(work.Width()) + "\"/>\r\n";
            ++written;
        }
        if (written == 0)
            return kFailed;
        svg += "</svg>\r\n";
        if (!plat::write_file_bytes(output, svg))
            plat::delete_file(output);
    } catch (...) {
        plat::delete_file(output);
    }
    return exists(output) ? kOk : kFailed;
}

} // namespace tv
