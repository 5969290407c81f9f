#pragma once
/// JPEG codec over libjpeg (interface 62): the library's error manager, stream
/// source and destination managers, the reader and writer of TIXBitmap images with
/// their markers, and the content test.
///
/// Readers report failure through Progress.Aborting and raise nothing for
/// malformed data; the writer raises EIXJpegException with the library's message.
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "imaging/container/ixvcl.h"

struct jpeg_common_struct;
struct jpeg_compress_struct;
struct jpeg_decompress_struct;
struct jpeg_error_mgr;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// A fatal error of the JPEG library; the text is the library's message.
class EIXJpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Text of a library message code ("?" where the library substitutes a value).
const char* IXJpegMessageText(int Code);

/// The global row colour conversion, the built-in one when none is installed.
using TIXJpegConvertColor = void (*)(void*, int, void*, int, int, TIOParamBlock*);
TIXJpegConvertColor IXJpegConvertColor();

/// Decodes the datastream at the stream position into Bitmap and fills IOParams;
/// returns the rows decoded. Failures set Progress.Aborting; only a library error
/// in TableStream (a tables-only datastream read first, may be nullptr) raises
/// EIXJpegException, after the markers and warnings were transferred.
///   Preview: parameters only, nothing decoded.
///   Raw: the components as stored, without conversion to RGB (three bytes each).
///   ReadMetaTags: IPTC, EXIF and XMP from the saved markers into IOParams.
///   InvertCMYK: the datastream holds ink amounts (0 = no ink), not the inverted
///     form of ixCMYK and Adobe files.
///   FreeICC: after a colour-managed decode, drop the transform and the APP2 markers.
///   ReadICC: the embedded ICC profile into IOParams first.
///   MaxRows: rows to decode, -1 for all.
///   NativePixelFormat: ix8g for gray and ixCMYK for CMYK data instead of ix24RGB.
std::int32_t IXJpegRead(TStream* Stream, TStream* TableStream, TIXBitmap* Bitmap, TIOParamBlock& IOParams,
                        TProgressRec& Progress, bool Preview, bool Raw, bool ReadMetaTags, bool InvertCMYK,
                        bool FreeICC, bool ReadICC, std::int32_t MaxRows, bool NativePixelFormat);

/// Encodes Bitmap at the stream position with the JPEG_ options and markers of
/// IOParams. A library error sets Progress.Aborting and raises EIXJpegException; a
/// short write and an empty bitmap only set the flag.
void IXJpegWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);

/// The ICC profile chunks of the datastream at the position into
/// IOParams.InputICCProfile (untouched when there are none). The position is restored.
void IXJpegReadICC(TStream* Stream, TIOParamBlock& IOParams);

/// Replaces the APP2 markers of IOParams.JPEG_MarkerList with chunks of
/// IOParams.InputICCProfile.
void IXJpegEmbedICC(TIOParamBlock& IOParams);

/// Absolute position of the first FF D8 FF at the position or (Tolerant) within the
/// next 150 positions; -1 when there is none. The position is restored.
std::int64_t IXJpegProbe(TStream* Stream, bool Tolerant);

/// Bytes from the position through the end-of-image marker (to the end of the
/// stream when there is none). The position is restored.
std::int32_t IXJpegStreamLength(TStream* Stream);

/// The picture size the first frame header from the position declares; false
/// when a scan or the end comes first. A walk over the markers, without the
/// library. The position is restored.
bool IXJpegFrameSize(TStream* Stream, std::int32_t& Width, std::int32_t& Height);

/// Copies the JPEG datastream at the input position to the output position with
/// every APP13 segment dropped and the IPTC block of the list (with its
/// "Photoshop 3.0" header) placed behind the APP0..APP13 run, ahead of the
/// tables. True when the copy reached the end without a structural error and
/// the block was placed (an empty block counts as placed). A block longer than
/// one segment holds gives false and writes nothing. Only fOnProgress and
/// Sender of Progress are used.
bool IXJpegInjectIPTC(TStream* InputStream, TStream* OutputStream, class TIXIPTCInfoList* IPTC,
                      TProgressRec& Progress);
/// The same for the EXIF block of IOParams: the APP1 "Exif" segment is dropped
/// and the new block placed behind APP0 (or where the old one was); a datastream
/// with neither APP0 nor APP1 gives false.
bool IXJpegInjectEXIF(TStream* InputStream, TStream* OutputStream, TIOParamBlock& IOParams, TProgressRec& Progress);

// ---- the library managers -------------------------------------------------------
//
// They live here so that the other codecs that hand JPEG data to the library
// (TIFF strips, PDF and PostScript images) use the same ones.

/// The library's error manager followed by the caller's abort flag. The error exit
/// sets the flag and, except for "too few scanlines", leaves the library call
/// through Jump; IXJpegGuard turns that into a false result.
struct TIXJpegErrorMgr {
  TIXJpegErrorMgr();
  ~TIXJpegErrorMgr();
  TIXJpegErrorMgr(const TIXJpegErrorMgr&) = delete;
  TIXJpegErrorMgr& operator=(const TIXJpegErrorMgr&) = delete;

  jpeg_error_mgr* Lib();
  /// Makes this the error manager of a compressor or decompressor record.
  template <class Info>
  void Attach(Info* I) {
    I->err = Lib();
    I->client_data = this;
  }
  int WarningCount();
  int LastMessageCode();

  std::unique_ptr<jpeg_error_mgr> pub;
  bool* Aborting = nullptr;
  int ErrorCode = 0;
  std::jmp_buf Jump;
};

/// Runs one stretch of library calls; false when the library's error exit ended
/// it (the code is in Err.ErrorCode). The calls inside must hold no object with a
/// destructor: the error exit jumps over them.
template <class F>
bool IXJpegGuard(TIXJpegErrorMgr& Err, F&& Calls) {
  if (setjmp(Err.Jump) != 0) return false;
  Calls();
  return true;
}

/// Stream source of a decompressor: reads of up to 65536 bytes (no more than the
/// stream holds, so a small stream costs a small buffer); an exhausted stream gives
/// an end-of-image marker, and an empty one also sets the abort flag.
class TIXJpegSource {
 public:
  TIXJpegSource(jpeg_decompress_struct* Info, bool* Aborting);
  ~TIXJpegSource();
  TIXJpegSource(const TIXJpegSource&) = delete;
  TIXJpegSource& operator=(const TIXJpegSource&) = delete;
  /// Reads from Stream from now on, with an empty buffer.
  void SetStream(TStream* Stream);

  struct TMgr;
 private:
  std::unique_ptr<TMgr> fMgr;
};

/// Stream destination of a compressor: 65536-byte writes; a short write sets the
/// abort flag.
class TIXJpegDestination {
 public:
  TIXJpegDestination(jpeg_compress_struct* Info, TStream* Stream, bool* Aborting);
  ~TIXJpegDestination();
  TIXJpegDestination(const TIXJpegDestination&) = delete;
  TIXJpegDestination& operator=(const TIXJpegDestination&) = delete;

  struct TMgr;
 private:
  std::unique_ptr<TMgr> fMgr;
};
