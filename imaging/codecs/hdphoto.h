#pragma once
/// HD Photo (JPEG XR, file type 29) over libjxr: a reader and a writer class that
/// choose the pixel formats, pass the encoder options and move rows between
/// libjxr and a TIXBitmap, the format entry points and the availability test.
/// Decoding runs in the helper program tvjxrdec beside the executables, so a
/// damaged file that crashes libjxr only fails; encoding runs here.
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/codecs/jxr/jxrcodec.h"

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// TIFF compression of the container writer (handed over as 0 to 6); only the
/// HD Photo container is written here, which takes none of them.
enum TIXWICTIFFCompressionMethod : std::uint8_t {
  ixWICTiffCompressionDontCare,
  ixWICTiffCompressionNone,
  ixWICTiffCompressionCCITT3,
  ixWICTiffCompressionCCITT4,
  ixWICTiffCompressionLZW,
  ixWICTiffCompressionRLE,
  ixWICTiffCompressionZIP
};

/// Reads HD Photo frames. Only file type 29 opens.
class TIXWICReader {
 public:
  TIXWICReader();
  ~TIXWICReader();
  TIXWICReader(const TIXWICReader&) = delete;
  TIXWICReader& operator=(const TIXWICReader&) = delete;

  /// libjxr's factory exists and the helper program is there.
  bool IsAvailable() const;
  /// Takes the data from the stream's position on; false for another file
  /// type or data that is no HD Photo file.
  bool Open(TStream* Stream, int fileType);
  /// The same for a file (opened for reading, others may read).
  bool Open(const std::string& FileName, int fileType);
  void Close();
  /// Frames in the file (0 when it cannot be told).
  int FrameCount();
  /// The size frame frameIndex's header gives, without decoding the frame;
  /// false when the decoder refuses the file.
  bool FrameSize(int frameIndex, int& Width, int& Height);
  /// Decodes frame frameIndex into destBitmap by the pixel table (native
  /// formats when IOParams is absent or asks for them) and, with IOParams, fills
  /// the size, sample layout, resolution and EXIF data. A frame past the count,
  /// a file the decoder refuses or no open file set *Aborting (when given).
  void GetFrame(int frameIndex, TIXBitmap* destBitmap, bool* Aborting, TIOParamBlock* IOParams);
  int FrameWidth() const;
  int FrameHeight() const;
  /// Metadata by query path: libjxr offers no query language, so nothing is
  /// found; Result is emptied and false returned.
  bool QueryMetadata(const std::string& Query, std::string& Result);

 private:
  struct TStaged;
  bool RunHelper(int Index, bool Info, TIXJXRFrame& Frame);

  bool fOLEInitialized = false;  ///< no COM here; kept false
  std::unique_ptr<TIXJXRFactory> fWICImagingFactory;
  std::unique_ptr<TStaged> fDecoder;  ///< the data as the helper reads it
  std::unique_ptr<TIXJXRFrame> fFrame;
  void* fQueryReader = nullptr;
  double fDPIX, fDPIY;
  TStream* fStream = nullptr;
  std::int64_t fStreamBase = 0;
  std::unique_ptr<TStream> fFileStream;
  int fFrameCount = -1;
};

/// Writes HD Photo frames with the encoder options of JxrEncApp's -q, -l, -d,
/// -f, -V and -H. Only file type 29 opens.
class TIXWICWriter {
 public:
  TIXWICWriter();
  ~TIXWICWriter();
  TIXWICWriter(const TIXWICWriter&) = delete;
  TIXWICWriter& operator=(const TIXWICWriter&) = delete;

  bool IsAvailable() const;
  bool Open(TStream* Stream, int fileType);
  bool Open(const std::string& FileName, int fileType);
  /// Frees a file stream of its own.
  void Close();
  /// Encodes the bitmap (ix1g, ix8g, ix16g, ix24RGB, ixCMYK, ix48RGB; ixCMYK is
  /// stored inverted, as the reader inverts it) with the options, taking DpiX,
  /// DpiY, HDP_ImageQuality and HDP_Lossless from IOParams when given. False for
  /// another pixel format or when the encoder refuses.
  bool PutFrame(TIXBitmap* srcBitmap, TIOParamBlock* IOParams);

  /// The encoder settings that follow from the options.
  TIXJXREncodeOptions EncodeOptions() const;

  bool fOLEInitialized = false;
  std::unique_ptr<TIXJXRFactory> fWICImagingFactory;
  void* fEncoder = nullptr;  ///< libjxr encodes within PutFrame
  double fDPIX, fDPIY;
  double fImageQuality = -1;
  double fCompressionQuality = -1;
  bool fLossless = false;
  bool fUseCodecOptions = false;
  std::uint8_t fQuality = 1;
  std::uint8_t fOverlap = 1;
  std::uint8_t fSubsampling = 3;
  std::uint16_t fHorizontalTileSlices = 0;
  std::uint16_t fVerticalTileSlices = 0;
  bool fFrequencyOrder = true;
  TIXWICTIFFCompressionMethod fTIFFCompressionMethod = ixWICTiffCompressionNone;
  TStream* fStream = nullptr;
  std::int64_t fStreamBase = 0;
  std::unique_ptr<TStream> fFileStream;
};

/// Decodes frame ImageIndex (no parameters-only mode: the frame is always decoded).
void IXHDPRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview);
/// Writes the bitmap and then the EXIF data of IOParams into the new file.
void IXHDPWrite(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress);
int IXHDPFrameCountOfFile(const std::string& FileName);
/// True when HD Photo can be coded in this process (libjxr's factory and the
/// helper program); answered once per process.
bool IXHDPCodecAvailable();
/// The helper program's path ("" when it is not there).
std::string IXHDPHelperPath();
/// Decodes from memory in a forked copy of this process instead of through the
/// helper program, for callers that feed the decoder many inputs, where a
/// program start per input would cost most of the time (a fuzzing harness); the
/// programs never set it. One copy serves file after file and is replaced when
/// a damaged file ends it.
void IXHDPSetDecodeInForkedCopy(bool Value);
