#pragma once
/// The decoding record of the camera RAW reader and the routines its stages
/// share: the byte-order and bit readers, the tone curve, the filter pattern,
/// the sensor loaders, identification and the colour stages. Internal to the
/// reader (and its tests); the entry points are in raw.h.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/imageio.h"

class TStream;
struct TIXRawDecoder;

/// A sensor-data loader. A loader whose Run is still empty is known by name
/// (the camera table refers to it) but cannot decode: identification then
/// reports the file as not recognised.
struct TIXRawLoader {
  void (*Run)(TIXRawDecoder& D);
  const char* Name;
  /// The most sensor positions one byte of the file can carry in this packing;
  /// a size claiming more than that is refused before Image is allocated.
  double PositionsPerByte;
};

/// One node of the Huffman pool: a node whose Left is 0 is a leaf.
struct TIXRawHuffNode {
  std::int32_t Left = 0, Right = 0, Leaf = 0;
};

constexpr int kRawHuffPoolSize = 2048;
constexpr int kRawCurveSize = 4096;

/// Zero-filled memory from fresh pages; large blocks lie on 2 MB pages (see raw.cpp).
void* raw_zeroed_alloc(std::size_t Bytes);
void raw_zeroed_free(void* P, std::size_t Bytes) noexcept;
/// Gives back the whole pages of bytes From..To of a large block (no longer read).
void raw_release_pages(void* P, std::size_t Bytes, std::size_t From, std::size_t To) noexcept;

/// Memory whose fresh pages are already zero, with the values of a resize left
/// unwritten: a large Image starts zero without a pass of zeroing.
/// (Only the first resize of an empty vector is sure to give zeros.)
template <class T>
struct TIXZeroedAllocator {
  using value_type = T;
  TIXZeroedAllocator() = default;
  template <class U>
  TIXZeroedAllocator(const TIXZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(raw_zeroed_alloc(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { raw_zeroed_free(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const TIXZeroedAllocator&, const TIXZeroedAllocator&) { return true; }
  friend bool operator!=(const TIXZeroedAllocator&, const TIXZeroedAllocator&) { return false; }
};

/// One decode; zero-filled when made, alive for one call.
struct TIXRawDecoder {
  /// ImageHeight x ImageWidth pixels of four samples; sample = colour of the position.
  std::vector<std::uint16_t, TIXZeroedAllocator<std::uint16_t>> Image;
  TStream* Stream = nullptr;
  std::uint16_t ByteOrder = 0;
  std::string Make, Model, Model2;
  std::int64_t DataOffset = 0, CurveOffset = 0;
  std::int32_t CurveLength = 0;
  std::int32_t Compression = 0, Photometric = 0;
  std::int32_t RawHeight = 0, RawWidth = 0, TopMargin = 0, LeftMargin = 0;
  std::int32_t Height = 0, Width = 0, Colors = 0, Black = 0, WhiteLevel = 0;
  std::int32_t ImageHeight = 0, ImageWidth = 0, Shrink = 0;
  bool IsCanon = false, IsCMY = false, IsFoveon = false, UseMatrix = false;
  std::int32_t Trim = 0, XMag = 1, YMag = 1;
  bool SkipAfterFF = false;
  std::uint32_t Filters = 0;
  std::uint16_t WhitePatch[8][8] = {};
  const TIXRawLoader* Loader = nullptr;
  float Gamma = 0, Bright = 0, RedScale = 0, BlueScale = 0;
  bool FourColorRGB = false, UseAutoWB = false, UseCameraWB = false;
  float CameraRed = 0, CameraBlue = 0;
  float ChannelGain[4] = {};
  float ColourMatrix[3][4] = {};
  std::uint32_t Histogram[8192] = {};
  // descrambler state
  std::uint32_t DescramblePad[128] = {};
  std::int32_t DescramblePos = 0;
  // bit reader state
  std::uint32_t BitBuffer = 0;
  std::int32_t BitCount = 0;
  /// Zero bytes the bit reader put behind the stream's end: the read-ahead may
  /// pass the end, only using those bits is a short file.
  std::int32_t BitPastEnd = 0;
  // Huffman state
  std::int32_t LeafCounter = 0;
  std::int32_t DC40Source = 0;
  std::int32_t DC40Roots[18] = {};
  std::int32_t CurrentNode = 0;
  std::array<TIXRawHuffNode, kRawHuffPoolSize> Nodes{};
  std::int32_t SecondTree = 0, FreeNode = 0;
  bool Rotated45 = false;
  TProgressRec Progress;
  double ProgressFactor = 0;

  /// The first 32 bytes of the file and its size, as identification saw them.
  std::uint8_t Head[32] = {};
  std::int64_t FileSize = 0;
  /// Directory entries identification may still read (damaged directories can loop).
  std::int64_t EntriesLeft = 0;
  /// Set by the camera table for a file it recognises but will not decode.
  bool TableRefused = false;
};

// ---- stream and bit readers -----------------------------------------------------------

/// Exactly Count bytes, or EReadError when the stream ends first.
void raw_read_exact(TIXRawDecoder& D, void* Buffer, std::int64_t Count);
/// Up to Count bytes; the number read.
std::int32_t raw_read_some(TIXRawDecoder& D, void* Buffer, std::int32_t Count);
void raw_seek(TIXRawDecoder& D, std::int64_t Position);
std::int64_t raw_tell(TIXRawDecoder& D);
/// Skips Count bytes from the current position.
void raw_skip(TIXRawDecoder& D, std::int64_t Count);
/// 16 or 32 bits in ByteOrder (0x4949 little-endian, anything else big-endian).
std::uint32_t read_order16(TIXRawDecoder& D);
std::uint32_t read_order32(TIXRawDecoder& D);
std::uint32_t read_byte(TIXRawDecoder& D);
/// n = 0: 0; n = -1: empties the buffer and refills; else the next n bits (n <= 25).
std::uint32_t read_bits(TIXRawDecoder& D, int n);
/// The identity curve, or a Kodak file's stored curve (WhiteLevel follows it).
void read_tone_curve(TIXRawDecoder& D, std::uint16_t (&Curve)[kRawCurveSize]);
/// Out of memory in a loader or stage: ": Out of memory in " + Name.
[[noreturn]] void raw_out_of_memory(const char* Name);
/// Reports a loader's row through the caller's progress event (0 to 49).
void raw_loader_progress(TIXRawDecoder& D, int Row);
/// The loader's rows run the progress from 0 to 50.
inline void set_progress_rows(TIXRawDecoder& D, int Rows) { D.ProgressFactor = Rows > 0 ? 100.0 / Rows / 2 : 0; }
/// Predictors and sums add in 32 bits and wrap, as a damaged file's differences may make them.
inline std::int32_t raw_wrap_add(std::int32_t A, std::int32_t B) {
  return std::int32_t(std::uint32_t(A) + std::uint32_t(B));
}

// ---- record and pattern ---------------------------------------------------------------

void reset_decoder_state(TIXRawDecoder& D);

inline int cfa_colour(const TIXRawDecoder& D, int Row, int Col) {
  return int((D.Filters >> ((((Row << 1) & 14) + (Col & 1)) << 1)) & 3);
}

/// Writes the sample of active position (Row, Col); positions outside the
/// active area are dropped, so no file can write outside Image.
inline void sensor_sample(TIXRawDecoder& D, int Row, int Col, std::uint32_t Value) {
  if (Row < 0 || Col < 0 || Row >= D.Height || Col >= D.Width) return;
  const std::size_t p = std::size_t(Row >> D.Shrink) * std::size_t(D.ImageWidth) + std::size_t(Col >> D.Shrink);
  D.Image[p * 4 + std::size_t(cfa_colour(D, Row, Col))] = std::uint16_t(Value);
}

// ---- identification -------------------------------------------------------------------

/// 0 when the stream is a camera file this reader decodes (positioned at DataOffset), else 1.
int identify_camera(TIXRawDecoder& D);
void parse_tiff_ifds(TIXRawDecoder& D, std::int64_t Base);
void parse_tiff_subifd(TIXRawDecoder& D, std::int64_t Base);
void parse_exif_ifd(TIXRawDecoder& D, std::int64_t Base);
void parse_maker_note(TIXRawDecoder& D);
void parse_ciff_heap(TIXRawDecoder& D, std::int64_t Offset, std::int64_t Length, int Depth = 0);
void ciff_white_patch(TIXRawDecoder& D);
void parse_rollei_header(TIXRawDecoder& D);
bool nikon_data_is_compressed(TIXRawDecoder& D);
bool coolpix_e990_test(TIXRawDecoder& D);
bool coolpix_e2100_test(TIXRawDecoder& D);
bool dimage_z2_test(TIXRawDecoder& D);
/// Applies the camera table to the identified make and model.
void apply_camera_table(TIXRawDecoder& D);

// ---- Huffman machinery of the compressed decoders -------------------------------------

/// A damaged code stream or table: ends the read as a short file would.
[[noreturn]] void raw_corrupt(const char* Name);
/// Empties the node pool; the next tree starts at its first node.
void reset_huffman_pool(TIXRawDecoder& D);
/// The next free node of the pool, or ": decoder table overflow".
int take_huffman_node(TIXRawDecoder& D);
/// A canonical tree from 16 counts and the symbols behind them, built depth
/// first (left = bit 0); returns the position after the symbols used.
const std::uint8_t* build_huffman_tree(TIXRawDecoder& D, const std::uint8_t* Source, int Level);
/// The tree at Root walked with read_bits (1).
int huffman_decode(TIXRawDecoder& D, int Root);
/// Len bits as a difference: a clear top bit makes it negative; length 0 is 0.
inline std::int32_t signed_difference(std::uint32_t Bits, int Len) {
  if (Len == 0) return 0;
  if ((Bits & (std::uint32_t(1) << (Len - 1))) == 0) Bits -= (std::uint32_t(1) << Len) - 1;
  return std::int32_t(Bits);
}
void crw_select_tables(TIXRawDecoder& D, std::uint32_t Table);
/// The built-in count and symbol tables: CRW first (Second false) or second tree
/// 0..2, the Nikon tree, and the DC40 (depth, value) source of 18 trees.
const std::uint8_t* crw_table_source(bool Second, int Table);
const std::uint8_t* nikon_tree_source();
const std::int32_t* dc40_tree_source();
/// 1 when a CRW file keeps the two low bits of each sample apart from the coded data.
int crw_has_low_bits(TIXRawDecoder& D);

// ---- Kodak and Sony -------------------------------------------------------------------

const std::int32_t* build_dc40_tree(TIXRawDecoder& D, const std::int32_t* Source, int Level);
int dc40_token(TIXRawDecoder& D, int Tree);
/// Descrambles Count little-endian 32-bit words in place (Start: a new key).
void sony_descramble(TIXRawDecoder& D, std::uint8_t* Words, int Count, bool Start, std::uint32_t Key);

// ---- Foveon ---------------------------------------------------------------------------

void parse_foveon(TIXRawDecoder& D);
void foveon_build_tree(TIXRawDecoder& D, const std::uint32_t* Codes, std::uint32_t Code);
void foveon_colour_matrix(TIXRawDecoder& D);
/// The seven passes of the Foveon processing in order; PassMask bit k runs pass
/// k + 1 (all by default). Images under 5 x 5 skip the sharpening and chroma passes.
void foveon_interpolate(TIXRawDecoder& D, unsigned PassMask = 0x7F);
/// The curve (length, values) read as an odd-symmetric table with ends that go on by one.
std::int32_t curve_lookup(std::int32_t I, const std::int16_t* Curve);
inline std::int32_t shift_toward_zero(std::int32_t A, int S) {
  if (A >= 0) return A >> S;
  return std::int32_t(0u - ((0u - std::uint32_t(A)) >> S));
}
/// The Foveon processing's tone curves 1 to 5.
const std::int16_t* foveon_curve(int Which);

// ---- loaders --------------------------------------------------------------------------

namespace rawloader {
extern const TIXRawLoader unpacked_be, unpacked_be_shr2, unpacked_be_shl2, unpacked_be_shl4, unpacked_le_shr2,
    eight_bit, bitpacked12, olympus_interlaced, coolpix_e950, nikon_packed, powershot600, powershot_a5,
    coolpix_e2100, qv5700_10bit, rollei_10bit, nucore, imacon_ixpress, phaseone_scrambled, finepix_s5000,
    finepix_s7000, finepix_s2, finepix_f700, dc120_shuffled, kodak_easy;
// The compressed decoders.
extern const TIXRawLoader canon_compressed, jpeg_lossless, nikon_compressed, foveon_x3, kodak_dc40,
    kodak_blockdiff, kodak_ycc, sony_f828;
}  // namespace rawloader

/// The loader of the fixed-size diagonal sensors: nrow rows of ncol words.
void finepix_rotated_load(TIXRawDecoder& D, int NCol, int ICol, int NRow);

// ---- colour stages --------------------------------------------------------------------

/// Runs Band(band, first row, end row) over Rows rows split into independent
/// bands, on the cores the process lends to codecs (all on the calling thread
/// when none is lent or Parallel is false). There are raw_band_count(Rows) bands.
int raw_band_count(int Rows);
void raw_in_bands(int Rows, const std::function<void(int, int, int)>& Band, bool Parallel = true);

void apply_white_balance(TIXRawDecoder& D);
void interpolate_bilinear(TIXRawDecoder& D);
void build_rgb_and_histogram(TIXRawDecoder& D);
void cmy_colour_matrix(TIXRawDecoder& D);
void coolpix_e950_matrix(TIXRawDecoder& D);
void sony_f828_matrix(TIXRawDecoder& D);
void dc20_colour_matrix(TIXRawDecoder& D, float W);

// ---- output ---------------------------------------------------------------------------

class TIXBitmap;
/// The tone curve and the write: 8 bits a channel (ix24RGB) or 16 (ix48RGB).
void write_ppm(TIXRawDecoder& D, TIXBitmap* Bitmap);
void write_ppm16(TIXRawDecoder& D, TIXBitmap* Bitmap);
/// Stands a picture left on a 45-degree grid upright (no lit pixel in row 0: left alone).
void unrotate_diagonal24(TIXBitmap* Bitmap);
void unrotate_diagonal48(TIXBitmap* Bitmap);
