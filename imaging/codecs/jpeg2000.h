#pragma once
/// JPEG 2000: JP2 files and raw code streams (J2K) read into and written from a
/// TIXBitmap over OpenJPEG. The codec picks the decoder by the content tests,
/// decodes strictly (a cut code stream fails instead of giving a partial image),
/// maps the components to pixels (colour space from the JP2 box, a code stream
/// with sub-sampled chroma taken as YCbCr, sub-sampled grids replicated, samples
/// reduced to their top 8 bits) and writes one quality layer with the
/// reversible wavelet.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TIXBitmap;
class TIOParamBlock;
struct TProgressRec;

/// Decodes the JP2 file or code stream at the position. Gray gives ix24RGB (or
/// ix1g at 1 bit), colour ix24RGB; a colour image with opacity also fills the
/// bitmap's alpha channel (gray with opacity ignores it). Not JPEG 2000, a
/// decode failure, an unsupported colour space or fewer components than it
/// needs set the abort flag. Preview: the parameter block only.
void IXJ2000Read(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, bool Preview);
/// Writes an ix24RGB or ix1g bitmap: Format 0 a JP2 file, 1 a code stream. Gray
/// for ix1g or J2000_ColorSpace gray, else RGB plus opacity when the bitmap has
/// an alpha channel that is not full. A failed encoding sets the abort flag.
void IXJ2000Write(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& IOParams, TProgressRec& Progress, int Format);
/// The JP2 signature box at the position; the position is restored.
bool IXJP2Probe(TStream* Stream);
/// A code stream start (SOC then SIZ) at the position; the position is restored.
bool IXJ2KProbe(TStream* Stream);
/// One-time set-up (the YCbCr tables); safe to call from any thread, every read
/// and write calls it.
void IXJ2000Initialize();
void IXJ2000Finalize();
/// The encoder options the writer applies: "rate=" J2000_Rate (with a dot) and
/// " prg=lrcp" (scalable by rate) or " prg=rlcp" (by resolution).
std::string IXJ2000OptionsText(TIOParamBlock& IOParams);
/// The samples of a one-component JPEG 2000 image at the position at their own
/// precision (up to 16 bits, signed as the code stream says), row by row; false
/// for anything else or a failed decode.
bool IXJ2000ReadGraySamples(TStream* Stream, int& Width, int& Height, std::vector<std::int32_t>& Samples);
/// The JP2 file with Profile (ICC bytes) as the colour box ("colr") of its
/// header box, in place of the one it has (encoders that write no profile name
/// a colour space only); empty when the bytes are no JP2 file with a sound
/// header box (a raw code stream has no place for a profile).
std::string IXJP2WithICCProfile(std::string_view File, std::string_view Profile);
