// Colour and tone actions.
#include "engine/edit/declare_edit.h"

#include "imaging/container/ixbitmap.h"

#include <memory>

namespace tv {

int edit_transparency(TIXBitmap& page, int red, int green, int blue)
{
    if (!page.HasAlphaChannel() || page.IsEmpty())
        return 0;
    // The blend is made on 24-bit pixels; a page of another format (16-bit,
    // gray with alpha) would otherwise keep its colours unblended.
    page_to_24bit(page);
    auto kept = std::make_unique<TIXBitmap>();
    kept->Assign(page.AlphaChannel());
    const TColor background = TColor(red & 0xFF) | (TColor(green & 0xFF) << 8) | (TColor(blue & 0xFF) << 16);
    page.RemoveAlphaChannel(true, background);
    page.AlphaChannel()->Assign(kept.get());
    return 0;
}

} // namespace tv
