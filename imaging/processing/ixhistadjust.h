#pragma once
/// Byte-scale HSV (hue 0..359, saturation and value 0..255) and the saturation
/// kernel shared by the histogram adjustments and the automatic enhancement.
#include <cstdint>

#include "imaging/container/ixprogressrec.h"

class TIXBitmap;

void IXRGBToHSV255(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint16_t& H, std::uint16_t& S,
                   std::uint16_t& V);
void IXHSV255ToRGB(int H, int S, int V, std::uint8_t& Blue, std::uint8_t& Green, std::uint8_t& Red);

/// Moves every channel of an ix24RGB bitmap from its luma by Amount percent (100
/// keeps the image). After row r of H the event gets Base + Trunc(r / H x Scale x 100).
void IXAdjustSaturation(TIXBitmap* Bitmap, int Amount, const TIXProgressEvent& OnProgress, void* Sender, int Base,
                        double Scale);
