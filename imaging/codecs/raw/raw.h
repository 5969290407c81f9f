#pragma once
/// Camera RAW: the sensor files of digital still cameras (file type 20), read
/// only. The reader recognises the camera, unpacks the sensor data, balances,
/// interpolates and tone-maps it into an 8-bit (or, with IsNativePixelFormat,
/// 16-bit) RGB image; Canon CRW files also give their metadata and embedded JPEGs.
///
/// Malformed data sets the abort flag: an unknown camera leaves the bitmap as it
/// was, data that end early leave it empty. Only a missing work buffer raises
/// (": Out of memory in ..."), as does a Huffman table overflow.
class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Reads the camera file from the stream (positions counted from its start);
/// Preview fills Params only (camera name, size less the trimmed border).
void IXRAWRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview);

/// True when the stream holds a camera file the reader decodes; the position is
/// restored. A stream that ends inside a header raises the stream's error.
bool IXRAWProbe(TStream* Stream);

/// The EXIF-like fields of a CRW file, and its smallest embedded JPEG as the
/// EXIF thumbnail. A stream that is no CRW leaves Params alone.
void crw_read_metadata(TStream* Stream, TIOParamBlock& Params);

/// Loads the largest JPEG embedded in a CRW file into Bitmap (left alone when
/// there is none).
void IXCRWExtractJpeg(TIXBitmap* Bitmap, TStream* Stream);
