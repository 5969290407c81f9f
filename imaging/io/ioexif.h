#pragma once
/// The EXIF block routines that work on a whole parameter block.
class TIOParamBlock;

/// Copies the EXIF part of Source into Dest: the tag list, the EXIF data flag,
/// the description (from Source's first TIFF directory, where the TIFF reader
/// leaves an EXIF block's), every EXIF and GPS field and the maker note; the
/// thumbnail only with CopyBitmap. The orientations and DpiX/DpiY stay.
void IXCopyEXIF(const TIOParamBlock* Source, TIOParamBlock* Dest, bool CopyBitmap);

#include <cstdint>
#include <vector>

/// Reads an APP1 EXIF block ("Exif", 0, then TIFF-structured data) into the EXIF
/// fields and the orientation of Params, and its thumbnail into EXIF_Bitmap;
/// false when the block does not begin with the EXIF identifier.
bool IXLoadEXIFFromBuffer(const void* Buffer, std::int32_t BufferLength, TIOParamBlock* Params);

/// The EXIF data of Params as a little-endian TIFF without image (the thumbnail as
/// a second page), behind "Exif", 0, 0 when WriteExifHeader is set. Empty when
/// nothing could be built.
void IXSaveEXIFToBuffer(TIOParamBlock* Params, std::vector<std::uint8_t>& Buffer, bool WriteExifHeader);
