#pragma once
/// EXIF block helpers: the APP1 "Exif" identifier, TIFF header search in camera
/// RAW data, the EXIF date text, and the text helpers the metadata readers share.
#include <cstdint>
#include <string>

#include "imaging/container/ixvcl.h"

/// A date and time as days since 30 December 1899 (the fraction is the time of
/// day); 0 means "no date".
using TDateTime = double;

/// True when the buffer begins with the four letters "Exif" and a zero byte.
bool IXIsEXIFHeader(const void* Buffer, std::int32_t Length);

/// Offset, relative to the stream position at the call, of the first TIFF header
/// ("II" or "MM", version 42 or one of the two Olympus RAW variants, a first IFD
/// offset inside the stream) in the next 128 KB; -1 when none. The position is
/// restored.
std::int64_t IXFindTIFFHeader(TStream* Stream);

/// "YYYY:MM:DD HH:MM:SS" to a date-time; 0 on any conversion or range error.
TDateTime IXEXIFToDateTime(const std::string& Text);
/// Empty for 0, else the 19-character EXIF date text.
std::string IXDateTimeToEXIF(TDateTime Value);

/// Date-time from its parts; false when a part is out of range.
bool IXTryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, TDateTime& Value);
void IXDecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Minute, int& Second);

/// Text to real with the system decimal separator (the point on this platform);
/// leading and trailing blanks allowed; false when the text is not a number.
bool IXTextToFloat(const char* Text, long double& Value);
/// Accepts either decimal separator: a failed conversion is retried with the
/// first comma turned into a point (or the first point into a comma).
long double IXStrToFloatDefA(const std::string& Text, long double Default);
/// The same for texts that came from UTF-16 fields (held as UTF-8 in memory).
long double IXWideStrToFloatDef(const std::string& Text, long double Default);

std::size_t IXStrLen(const char* Text);
/// Copies the zero-terminated Source into Dest; returns Dest.
char* IXStrCopy(char* Dest, const char* Source);
/// Address of the first occurrence of Ch in Text, nullptr when absent.
const char* IXStrScan(const char* Text, char Ch);
