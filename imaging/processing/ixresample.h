#pragma once
/// Resampling of TIXBitmap images: size completion, the dispatchers by pixel
/// format and filter, the two-pass kernel resampler, nearest neighbour, and the
/// fast linear, black-and-white, projection and area paths.
///
/// Every routine here writes into a destination the caller has allocated at the
/// wanted size (the projections re-allocate it as ix1g).
#include "imaging/container/ixdefs.h"

class TIXBitmap;

/// Completes a requested size: -1 proportional to the other side, 0 the source
/// size, other negatives their absolute value, at least 1; with KeepAspect the
/// source is fitted into the box. Both sides negative are left as they are.
void IXCalcResampleSize(int& Width, int& Height, int SrcWidth, int SrcHeight, bool KeepAspect);

/// Resamples Source into Dest (allocated at the target size in Source's format);
/// Dest may change format (ix24RGB, or ix1g for the projections) and gets an
/// alpha channel when Source has one.
void IXResample(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, const TIXProgressEvent& OnProgress = nullptr,
                void* Sender = nullptr);
/// Resizes the bitmap (alpha alike, new alpha 255) and resamples its pixels into it.
void IXResampleInPlace(TIXBitmap* Bitmap, TResampleFilter Filter, int NewWidth, int NewHeight, void* Sender = nullptr,
                       const TIXProgressEvent& OnProgress = nullptr);
/// The colour dispatcher for sources other than ix1g. 8-bit and 16-bit gray keep
/// their format; other sources go through ix24RGB and Dest becomes ix24RGB.
/// SourceAlpha (may be nullptr) serves the bilinear and bicubic area resampler.
void ResampleBitmap(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, TResampleFilter Filter,
                    const TIXProgressEvent& OnProgress, void* Sender);
/// Pixel replication for every format: source index = destination index x
/// source size / destination size, truncated. Dest has Source's format.
void IXStretchNearest(TIXBitmap* Source, TIXBitmap* Dest, void* Sender = nullptr,
                      const TIXProgressEvent& OnProgress = nullptr);
/// One 8-bit channel (ix8g or an alpha channel) into an 8-bit destination.
void IXResampleGray8(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);
/// One 16-bit channel (ix16g) into an ix16g destination.
void IXResampleGray16(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);
/// An ix1g source into Dest: ix1g for rfProjectBW / rfProjectWB, else ix24RGB gray.
void IXResample1Bit(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);
/// Fills Dest with the colour of a 1 x 1 Source.
void IXResampleSinglePixel(TIXBitmap* Source, TIXBitmap* Dest);
/// ix24RGB: every pixel whose alpha is 0 takes Color.
void IXFillTransparentPixels(TIXBitmap* Bitmap, TRGB Color);

/// The two-pass kernel resampler for the filters rfTriangle .. rfLinear. Colour
/// (ix24RGB into ix24RGB) splits its horizontal pass over worker threads.
void IXKernelResample24(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter, const TIXProgressEvent& OnProgress,
                        void* Sender);
/// One channel: ix8g into ix8g, ix16g into ix16g, or ix1g (set bits 255) into ix24RGB gray.
void IXKernelResample1Channel(TIXBitmap* Source, TIXBitmap* Dest, TResampleFilter Filter);

// ---- the fast, projection and area paths ----

/// Linear interpolation where a direction grows, box averaging where it shrinks.
void IXResampleFastLinear24(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress);
void IXResampleFastLinear8(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress);
void IXResampleFastLinear16(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress);
/// ix1g into ix24RGB gray: interpolated when a direction grows, else box averaged.
void IXResample1BitToGray24(TIXBitmap* Source, TIXBitmap* Dest, void* Sender, const TIXProgressEvent& OnProgress);
/// Box average of the inclusive rectangle of an ix1g source into an ix24RGB gray Dest.
void IXStretchBWToGray24(TIXBitmap* Source, int x1, int y1, int x2, int y2, TIXBitmap* Dest);
/// Reduction to ix1g that keeps thin white lines (KeepBlack false) or thin black
/// lines (KeepBlack true) visible.
void IXProject24To1Bit(TIXBitmap* Source, TIXBitmap* Dest, bool KeepBlack, const TIXProgressEvent& OnProgress,
                       void* Sender);
void IXProject1Bit(TIXBitmap* Source, TIXBitmap* Dest, bool KeepBlack, const TIXProgressEvent& OnProgress, void* Sender);
/// Area-weighted bilinear or bicubic resampling of ix24RGB or ix8g (Dest alike);
/// SourceAlpha (may be nullptr) keeps opaque colours from mixing with transparent ones.
void IXAreaResample8(TIXBitmap* Source, TIXBitmap* Dest, TIXBitmap* SourceAlpha, bool Bicubic,
                     const TIXProgressEvent& OnProgress, void* Sender);
/// The same for ix48RGB or ix16g.
void IXAreaResample16(TIXBitmap* Source, TIXBitmap* Dest, bool Bicubic, const TIXProgressEvent& OnProgress,
                      void* Sender);
/// Cubic convolution (a = -1) of four samples at fraction t, limited to [Min, Max].
double IXCubicInterpolate(double p0, double p1, double p2, double p3, double t, double Min, double Max);
