#pragma once
/// The EXIF block routines that work on a whole parameter block.
class TIOParamBlock;

/// Copies the EXIF part of Source into Dest: the tag list, the EXIF data flag,
/// the description (from Source's first TIFF directory, where the TIFF reader
/// leaves an EXIF block's), every EXIF and GPS field and the maker note; the
/// thumbnail only with CopyBitmap. The orientations and DpiX/DpiY stay.
void IXCopyEXIF(const TIOParamBlock* Source, TIOParamBlock* Dest, bool CopyBitmap);
