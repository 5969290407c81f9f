#pragma once
/// Rotation by any angle of TIXBitmap images (whole-pixel mirrors and quarter
/// turns are the container's, in ixturn.h). A positive angle
/// turns the picture counter-clockwise as seen on screen. Each kernel replaces the
/// pixels of the bitmap it is given and leaves its alpha channel alone; the
/// image's RotateEx turns the alpha channel beside the picture.
#include "imaging/container/ixdefs.h"
#include "imaging/container/ixturn.h"

class TIXBitmap;

/// Three-shear rotation of an ix24RGB image with 12-bit fixed-point blending when
/// AntiAlias is on; whole quarter turns are exact. An ix1g image goes to
/// IXRotate1Bit (background bit 1 when all three channels are non-zero).
void IXRotateShear24(TIXBitmap* Bitmap, bool AntiAlias, TRGB Background, double Angle,
                     const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
/// The same on ix8g and ix8p (an alpha channel); other formats are left alone.
void IXRotateShear8(TIXBitmap* Bitmap, bool AntiAlias, int Background, double Angle,
                    const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
/// Nearest-neighbour rotation of an ix1g image; exactly 90, -90, 270, 180 and -180
/// turn whole pixels.
void IXRotate1Bit(TIXBitmap* Bitmap, int Background, double Angle, const TIXProgressEvent& OnProgress = nullptr,
                  void* Sender = nullptr);
/// IXRotate1Bit's twin for ix8g and ix8p, to the same size.
void IXRotateNearest8(TIXBitmap* Bitmap, int Background, double Angle);
/// Bilinear or bicubic rotation of an ix24RGB image over a 3-pixel background
/// margin that is cut away again; at least 1 x 1.
void IXRotateInterpolated24(TIXBitmap* Bitmap, TColor Background, TIXAntialiasMode Mode, double Angle,
                            const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
/// The same on ix8g and ix8p, to the same size as the 24-bit kernel gives.
void IXRotateInterpolated8(TIXBitmap* Bitmap, int Background, TIXAntialiasMode Mode, double Angle);
/// Nearest-neighbour rotation of every pixel format into the rotated bounding
/// size; Background as for TIXBitmap::Fill (an ix1g destination starts at 0).
void IXRotateAnyFormat(TIXBitmap* Bitmap, TColor Background, double Angle, const TIXProgressEvent& OnProgress = nullptr,
                       void* Sender = nullptr);
/// The core of IXRotateAnyFormat: Dest is re-allocated and receives Source rotated.
void IXRotateAnyFormatInto(TIXBitmap* Source, TIXBitmap* Dest, double Background, double Angle,
                           const TIXProgressEvent& OnProgress = nullptr, void* Sender = nullptr);
