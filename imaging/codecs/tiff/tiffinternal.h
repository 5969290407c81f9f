#pragma once
/// What the TIFF reader, decoder, writer and page tools share inside the codec.
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/tiff/tiff.h"

namespace tiffint {

/// Reads up to Count bytes at Pos; returns the bytes read (0 for a bad position).
std::int32_t ReadAt(TStream* S, std::int64_t Pos, void* Buffer, std::int32_t Count);
std::int64_t StreamSize(TStream* S);

/// True when a Width x Height page of V's layout and compression (or Compression,
/// when it is given, for data decoded otherwise than the tag says) can come from
/// DataBytes bytes of strip or tile data and be held in Format; small pages pass
/// whatever their data.
bool PlausiblePage(const TTIFFVars& V, std::int64_t Width, std::int64_t Height, std::int64_t DataBytes,
                   TIXPixelFormat Format, int Compression = 0);

/// The EXIF fields of the main directory, the EXIF directory and the GPS
/// directory (either may be nullptr) into P.
void ReadEXIFGroups(const TTIFFIFD& Main, const TTIFFIFD* Exif, const TTIFFIFD* GPS, const TTIFFVars& V,
                    TIOParamBlock& P);

/// One row of Count pixels from a TIXColorSpace layout into B, G, R bytes, through
/// the global conversion hook (or plain arithmetic when none is installed).
void ConvertToBGR(const void* In, int InColorSpace, void* Out, int Count, TIOParamBlock* Params);
/// One row of B, G, R pixels into a TIXColorSpace layout, the same way.
void ConvertFromBGR(const void* In, int OutColorSpace, void* Out, int Count, TIOParamBlock* Params);

}  // namespace tiffint

// ---- writing: the tag list of one directory and its tag writers ------------------------

/// The entries of one directory being written, with the stream their out-of-line
/// values go to (at once, at even positions) and the writer's abort flag.
struct TTIFFTagList {
  TStream* Stream = nullptr;
  bool* Abort = nullptr;
  std::vector<TTIFFTag> Tags;
};

/// Writes a zero byte when the stream position is odd.
void IXTIFFAlignStream(TStream* Stream, bool& Abort);
/// Writes Count bytes at the next even position; returns that position.
std::uint32_t IXTIFFWriteBlock(TTIFFTagList& List, const void* Data, std::size_t Count);

// EXIF_Tags given: the entry is added only when its tag is listed there.
void IXTIFFAddLong(TTIFFTagList& List, int Tag, std::uint32_t Value);
void IXTIFFAddShort(TTIFFTagList& List, int Tag, int Value, const std::vector<std::int32_t>* EXIF_Tags = nullptr);
void IXTIFFAddByte(TTIFFTagList& List, int Tag, int Value);
void IXTIFFAddUndefined(TTIFFTagList& List, int Tag, int Value, const std::vector<std::int32_t>* EXIF_Tags = nullptr);
void IXTIFFAddShorts(TTIFFTagList& List, int Tag, const std::vector<std::uint16_t>& Values);
void IXTIFFAddLongs(TTIFFTagList& List, int Tag, const std::vector<std::uint32_t>& Values);
void IXTIFFAddRational(TTIFFTagList& List, int Tag, double Value, const std::vector<std::int32_t>* EXIF_Tags = nullptr);
/// The same as SRATIONAL (type 10), for the values Exif defines as signed.
void IXTIFFAddSRational(TTIFFTagList& List, int Tag, double Value, const std::vector<std::int32_t>* EXIF_Tags = nullptr);
void IXTIFFAddRationals(TTIFFTagList& List, int Tag, const std::vector<double>& Values);
/// Nothing for an empty text; up to 4 characters inline without NUL, longer ones
/// out of line with their NUL.
void IXTIFFAddAscii(TTIFFTagList& List, int Tag, const std::string& Text);
/// Count = length, the first 4 bytes inline; added even for an empty text.
void IXTIFFAddInlineAscii(TTIFFTagList& List, int Tag, const std::string& Text);
void IXTIFFAddInlineBytes(TTIFFTagList& List, int Tag, const std::string& Text);
/// Any entry: Count values of Type from Bytes (inline when they fit).
void IXTIFFAddRaw(TTIFFTagList& List, int Tag, int Type, std::uint32_t Count, const void* Bytes, std::size_t Size);

/// Writes the directory (count, entries sorted by tag, next offset) at the next
/// even position; returns that position.
std::uint32_t IXTIFFWriteDirectory(TTIFFTagList& List, std::uint32_t NextOffset);

/// The main-directory EXIF tags into List; the EXIF and GPS directories written at
/// once, with their pointer tags added to List.
void IXTIFFWriteEXIFTags(TTIFFTagList& List, TIOParamBlock& Params);
void IXTIFFWriteGPSIFD(TTIFFTagList& List, TIOParamBlock& Params);
void IXTIFFAddWideString(TTIFFTagList& List, int Tag, const std::string& Text);
void IXTIFFAddUserComment(TTIFFTagList& List, const std::string& Code, const std::string& Comment);
void IXTIFFAddMakerNote(TTIFFTagList& List, int Tag, const class TIXTagsHandler& Handler);
