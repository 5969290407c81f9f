#pragma once
/// DICOM: medical images (a Part 10 file, or a bare data set) read into one
/// frame of a TIXBitmap, every data element kept in the parameter block. The
/// reader parses the data set itself, locates the requested frame in the Pixel
/// Data element and decodes it by the transfer syntax: native layouts, RLE and
/// lossless JPEG here, baseline JPEG and JPEG 2000 through their codecs. Grey
/// samples are then mapped for display by the rescale and window elements.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"

class TStream;
class TIXBitmap;
class TIOParamBlock;
class TIXBufferedReadStream;
struct TProgressRec;

/// The state of one reading, passed to every step.
struct TDICOMContext {
  TIOParamBlock* IOParams = nullptr;
  TIXBitmap* Bitmap = nullptr;
  TProgressRec* Progress = nullptr;
  TIXBufferedReadStream* Stream = nullptr;
  std::int64_t StreamSize = 0;
  bool Preview = false;
  bool LittleEndian = true;
  std::string TransferSyntax;
  std::int64_t ThumbPos = -1;
  std::int64_t ImagePos = -1;
  std::int32_t SamplesPerPixel = 1;
  std::string PhotometricInterpretation;
  std::int32_t PlanarConfiguration = 0;
  std::int32_t FrameCount = 1;
  std::int32_t PixelRepresentation = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t BitsAllocated = 0;
  std::int32_t BitsStored = 0;
  std::int32_t BytesPerChannel = 0;
  std::vector<std::uint16_t> RMap, GMap, BMap;
  double WindowCenter = -1;
  double WindowWidth = -1;
  double RescaleIntercept = 0;
  double RescaleSlope = 1;
};

/// Reads the data set at the stream's position: the frame Params.ImageIndex
/// (clamped to the frames there are) into Bitmap, the elements into
/// Params.DICOM_Tags, the image description into Params. Bitmap may be nullptr
/// with Preview (parameters and elements only). Failures set the abort flag.
void IXDICOMRead(TStream* Stream, TIOParamBlock& Params, TIXBitmap* Bitmap, TProgressRec& Progress, bool Preview);
/// "DICM" 128 bytes past the position (restored).
bool IXDICOMProbe(TStream* Stream);
/// The frames of the data set at the position (restored); 0 when it cannot be read.
std::int32_t IXDICOMFrameCount(TStream* Stream);
std::int32_t IXDICOMFrameCountOfFile(const std::string& FileName);

/// Maps the samples of the context's ix16g / 8-bit frame by rescale and window
/// as Params.DICOM_Range chooses.
void IXDICOMMapValues16(TDICOMContext& Context);
void IXDICOMMapValues8(TDICOMContext& Context);
/// Inverts a "MONOCHROME1" frame (16-bit or 8-bit samples).
void IXDICOMInvertMonochrome1(TDICOMContext& Context, bool Sixteen);

/// Decodes a lossless JPEG (Huffman) frame of Length bytes at the stream's
/// position. The frame must be Width x Height with Components components and a
/// precision that fits the buffer given: Out8 (8 bits) or Out16 (9 to 16), each
/// Width x Height x Components samples, components interleaved. False for
/// anything the frame does not fit or that the data cannot finish.
bool IXDICOMDecodeLosslessJPEG(TStream* Stream, std::uint16_t* Out16, std::uint8_t* Out8, std::int64_t Length,
                               const TIXProgressEvent& OnProgress, void* Sender, int Width, int Height,
                               int Components);
/// The same over the fragment's bytes in memory, read where they lie.
bool IXDICOMDecodeLosslessJPEGMemory(const std::uint8_t* Data, std::int64_t Length, std::uint16_t* Out16,
                                     std::uint8_t* Out8, const TIXProgressEvent& OnProgress, void* Sender, int Width,
                                     int Height, int Components);
/// One RLE segment from the stream's position into Count bytes of Buffer; stops
/// at Count or the end of the stream; returns the bytes read from the stream.
std::int64_t IXDICOMDecodeRLE(TStream* Stream, std::uint8_t* Buffer, std::int64_t Count);
/// The same over memory: Source holds SourceLen bytes.
std::int64_t IXDICOMDecodeRLEMemory(const std::uint8_t* Source, std::int64_t SourceLen, std::uint8_t* Buffer,
                                    std::int64_t Count);
