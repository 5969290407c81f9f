#pragma once
/// PBM, PGM and PPM (magic numbers P1 to P6): read in every form, written in
/// the binary ones (P4, P5, P6). Failure is reported through Progress.Aborting.
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// True for a header of P1 to P6 with a positive width and height; the stream
/// position is restored.
bool IXPXMProbe(TStream* Stream);

/// Reads the image at the stream's position (Preview: the parameter block only),
/// its header comments into PXM_Comments. A malformed header, a maximum the
/// magic does not allow, or pixel data that end early set the abort flag and
/// leave the bitmap empty.
void IXPXMRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview);

/// Writes P4 (BitsPerSample 1 and SamplesPerPixel 1, or an ix1g bitmap), P5
/// (8 bits, 1 sample: gray), P6 with 16-bit samples (16 bits, 3 samples, or an
/// ix48RGB bitmap) or P6 with 8-bit samples (8 bits and 3 samples, or an ix24RGB
/// bitmap), the lines of PXM_Comments in the header. Any other combination
/// writes nothing and sets the abort flag.
void IXPXMWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
