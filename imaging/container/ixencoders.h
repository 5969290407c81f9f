#pragma once
/// Stateless routines shared across the imaging units: the ASCII85, RunLength and
/// Base64 encoders, byte-order choice, EXIF orientation, rectangle fitting, Bezier
/// points, angles, a callback-driven quicksort and the interpolation table.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/container/ixbitmap.h"

/// Writes Count bytes as ASCII85 (lines of 75 characters, CR LF, then "~>" CR LF);
/// advances both pointers; Counter grows by the encoded characters; returns all written.
int IXWriteASCII85(const std::uint8_t*& Source, int Count, char*& Dest, int& Counter);
/// One group of Count (0..4) bytes; returns the characters written.
int IXAscii85Group(const std::uint8_t*& Source, int Count, char*& Dest);
/// Room IXWriteASCII85 needs for Count bytes.
int IXASCII85BufferSize(int Count);
/// PostScript/PDF RunLength; returns the output length including the end-of-data byte 128.
int IXRunLengthEncode(const std::uint8_t* Source, int Length, std::uint8_t* Dest);
/// Room IXRunLengthEncode needs for Length bytes.
int IXRunLengthBufferSize(int Length);
void IXStreamWriteLineCRLF(TStream* Stream, const std::string& Text);
/// The rest of the stream as Base64 lines (each ended by "\n") appended to Text.
void IXBase64StreamToText(TStream* Stream, std::string& Text, int LineLength);
/// One Base64 group: Count (1..3) real bytes of Source into four characters.
void IXBase64Group(const std::uint8_t* Source, char* Output, int Count);
inline char IXIfChar(bool Condition, char a, char b) { return Condition ? a : b; }

inline std::uint16_t IXCondSwap16(std::uint16_t Value, bool BigEndian) {
  return BigEndian ? std::uint16_t((Value >> 8) | (Value << 8)) : Value;
}
inline std::uint32_t IXCondSwap32(std::uint32_t Value, bool BigEndian) {
  return BigEndian ? __builtin_bswap32(Value) : Value;
}
inline int IXIfInt(bool Condition, int IfTrue, int IfFalse) { return Condition ? IfTrue : IfFalse; }
inline double IXIfFloat(bool Condition, double IfTrue, double IfFalse) { return Condition ? IfTrue : IfFalse; }
bool IXSameGUID(const void* A, const void* B);
/// True when the session is a remote one (an SSH login without a display of its own).
bool IXIsRemoteSession();

/// Turns an image stored with EXIF orientation 2..8 upright; other values change nothing.
void IXApplyEXIFOrientation(TIXBitmap* Bitmap, int Orientation);
void IXFitInside(int Width, int Height, int MaxWidth, int MaxHeight, int& NewWidth, int& NewHeight);
void IXGetFitRect(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, int X, int Y, bool AllowEnlarge,
                  bool AllowShrink, bool CentreH, bool CentreV, int Border, bool Fill, TRect& Rect);
void IXGetFitSize(int SrcWidth, int SrcHeight, int DstWidth, int DstHeight, bool AllowEnlarge, bool Fill, TPoint& Size);
TRect IXCenterFitRect(const TRect& Rect, int Width, int Height, int MaxWidth, int MaxHeight);
/// Points must hold N points.
void IXBezierPoints(TPoint P0, TPoint P1, TPoint P2, TPoint P3, TPoint* Points, int N);

double IXArcSin(double x);
double IXVectorAngle(int x1, int y1, int x2, int y2, int x3, int y3);
double IXLineAngle(int x1, int y1, int x2, int y2);
int IXCCW(int x1, int y1, int x2, int y2, int x3, int y3);
double IXAngleAtVertex(int x1, int y1, int x2, int y2, int x3, int y3);

void IXQuickSort(int Count, const std::function<int(int, int)>& Compare, const std::function<void(int, int)>& Swap);

/// Entry i = Round(64 - 64 cos(i pi / 255)), filled by IXBuildInterpolationTable.
extern std::array<std::int32_t, 256> IXInterpolationTable;
void IXBuildInterpolationTable();
