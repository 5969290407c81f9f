#pragma once
// Animation frames written as what changed since the frame before them.
#include "imaging/container/ixbitmap.h"

namespace tv {

/// How a frame differs from the picture shown before it (both the same size,
/// 24-bit, with or without alpha; a pixel whose alpha is below 255 is written
/// transparent, so two such pixels look alike whatever their colour).
struct TFrameChange {
    /// Some pixel shown turns transparent: drawing the frame over the picture
    /// cannot do that, the picture must be cleared first.
    bool clears = false;
    /// The smallest rectangle holding every changed pixel; 1 x 1 at the
    /// origin when nothing changed (the frame still holds its delay).
    int x = 0, y = 0, width = 1, height = 1;
};

TFrameChange frame_change(TIXBitmap& shown, TIXBitmap& next);

/// Makes the pixels of Part (24-bit, placed at X, Y over Shown) that look as
/// Shown's do transparent, so that the frame's data hold only what changed,
/// and gives them the colour of a changed one, so that they take no colour
/// of the frame's palette. False (Part untouched) when the changed pixels need
/// all 256 colours a frame holds, one of which transparency would take.
bool clear_unchanged(TIXBitmap& shown, TIXBitmap& part, int x, int y);

/// Moves the entries an 8-bit palette page uses where it is opaque to the
/// front of its palette, in their order, and gives the fewest bits per pixel
/// (2 to 8) whose colour table holds them beside the transparent entry when
/// it has an alpha channel (so no colour is pushed past that entry); 8 for a
/// page of any other kind.
int compact_palette(TIXBitmap& page);

/// A 24-bit copy of the page with its alpha channel, if it has one.
void copy_as_rgb(TIXBitmap& page, TIXBitmap& to);

/// The rectangle of From (24-bit, alpha kept) into To.
void crop_rgb(TIXBitmap& from, int x, int y, int width, int height, TIXBitmap& to);

} // namespace tv
