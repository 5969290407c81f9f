#pragma once
/// The alpha-tested draw that frame composition needs: one image laid over
/// another where its alpha channel lets it through.
class TIXBitmap;

/// Draws Source (any pixel format) onto Dest (ix24RGB) with its top-left corner
/// at DstX, DstY, clipped to Dest: a pixel whose alpha is 0 leaves Dest as it
/// is, 255 replaces it, values between blend over it. A source without an alpha
/// channel replaces the whole rectangle. Dest's alpha channel is not touched.
void IXDrawAlphaTested(TIXBitmap* Source, TIXBitmap* Dest, int DstX, int DstY);
