#pragma once
/// The EXIF block routines that work on a whole parameter block: copying the
/// EXIF part between blocks, and translating between a block and the TIFF form
/// EXIF data travels in (a JPEG APP1 "Exif" payload, the directories of a camera
/// RAW file, a TIFF-shaped metadata stream).
///
/// None of them raises on malformed data: a failed read leaves the thumbnail
/// empty and keeps what was read before the fault.
#include <cstdint>
#include <vector>

#include "imaging/container/ixvcl.h"

class TIOParamBlock;

/// Copies the EXIF part of Source into Dest: the tag list, the EXIF data flag,
/// the description (from Source's first TIFF directory, where the TIFF reader
/// leaves an EXIF block's), every EXIF and GPS field and the maker note; the
/// thumbnail only with CopyBitmap. The orientations and DpiX/DpiY stay.
void IXCopyEXIF(const TIOParamBlock* Source, TIOParamBlock* Dest, bool CopyBitmap);

/// Builds an EXIF block from Params: a TIFF without image whose first directory
/// carries the EXIF and GPS data, plus the thumbnail (EXIF_Bitmap) as a second,
/// JPEG-compressed page. With WriteExifHeader the block starts with "Exif", 0, 0
/// (the APP1 payload form). Buffer stays empty when no TIFF writer is available.
void IXSaveEXIFToBuffer(TIOParamBlock* Params, std::vector<std::uint8_t>& Buffer, bool WriteExifHeader);

/// Reads an APP1 "Exif" payload into Params: the EXIF and GPS fields, the EXIF
/// data flag and the thumbnail (turned upright by Params' orientation). False,
/// and Params untouched, when the block does not begin with "Exif" and a zero byte.
bool IXLoadEXIFFromBuffer(const void* Buffer, std::int32_t BufferLength, TIOParamBlock* Params);

/// Reads the EXIF data and the smaller of the first two pages, as thumbnail, of a
/// TIFF-shaped camera RAW stream at its position (offsets relative to it). The
/// position is restored. Always true.
bool IXLoadRAWEXIF(TStream* Stream, TIOParamBlock* Params);

/// Empties the EXIF thumbnail and reads the tags of the TIFF-shaped stream at its
/// position into Params (offsets relative to that position). The position is
/// restored. Always true.
bool IXLoadEXIFFromTIFFStream(TStream* Stream, TIOParamBlock* Params);
