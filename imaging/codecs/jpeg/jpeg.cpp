/*
 * Connects libjpeg to the imaging library's streams and abort flag, and reads JPEG marker
 * structure without decoding. The error manager turns a fatal library error into a stored code and
 * a longjmp, while the source and destination managers move blocks between a TStream and the
 * library's buffer pointers. Each manager has the library's own struct as its first member, so
 * callbacks can get from the library's pointer to the whole record. Independently of libjpeg, a
 * group of scanners walks the markers for signature, length, frame size and ICC profile, and puts
 * the stream position back. A profile to be written is split into APP2 markers on the parameter
 * block's marker list.
 */
#include "imaging/codecs/jpeg/jpeg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioparams.h"

namespace {

// The largest read asked for when the input buffer is sized, and the fixed size of the output
// buffer.
constexpr int kBlockSize = 65536;

// Message texts by library code. The library's codes 0..123 are the interface-62
// numbering; the library appends codes of its own behind them, which read
// "Corrupted" like every other unknown code.
const char* const kMessages[124] = {
    "Bogus message code ?",
    "Sorry, there are legal restrictions on arithmetic coding",
    "ALIGN_TYPE is wrong, please fix",
    "MAX_ALLOC_CHUNK is wrong, please fix",
    "Bogus buffer control mode",
    "Invalid component ID ? in SOS",
    "DCT coefficient out of range",
    "IDCT output block size ? not supported",
    "Bogus Huffman table definition",
    "Bogus input colorspace",
    "Bogus JPEG colorspace",
    "Bogus marker length",
    "Wrong JPEG library version: library is ?, caller expects ?",
    "Sampling factors too large for interleaved scan",
    "Invalid memory pool code ?",
    "Unsupported JPEG data precision ?",
    "Invalid progressive parameters Ss=? Se=? Ah=? Al=?",
    "Invalid progressive parameters at scan script entry ?",
    "Bogus sampling factors",
    "Invalid scan script at entry ?",
    "Improper call to JPEG library in state ?",
    "JPEG parameter struct mismatch: library thinks size is ?, caller expects ?",
    "Bogus virtual array access",
    "Buffer passed to JPEG library is too small",
    "Suspension not allowed here",
    "CCIR601 sampling not implemented yet",
    "Too many color components: ?, max ?",
    "Unsupported color conversion request",
    "Bogus DAC index ?",
    "Bogus DAC value 0x?",
    "Bogus DHT index ?",
    "Bogus DQT index ?",
    "Empty JPEG image (DNL not supported)",
    "Read from EMS failed",
    "Write to EMS failed",
    "Didn't expect more than one scan",
    "Input file read error",
    "Output file write error --- out of disk space?",
    "Fractional sampling not implemented yet",
    "Huffman code size table overflow",
    "Missing Huffman code table entry",
    "Maximum supported image dimension is ? pixels",
    "Empty input file",
    "Premature end of input file",
    "Cannot transcode due to multiple use of quantization table ?",
    "Scan script does not transmit all data",
    "Invalid color quantization mode change",
    "Not implemented yet",
    "Requested feature was omitted at compile time",
    "Backing store not supported",
    "Huffman table was not defined",
    "JPEG datastream contains no image",
    "Quantization table was not defined",
    "Not a JPEG file: starts with ?",
    "Insufficient memory (case ?)",
    "Cannot quantize more than ? color components",
    "Cannot quantize to fewer than ? colors",
    "Cannot quantize to more than ? colors",
    "Invalid JPEG file structure: two SOF markers",
    "Invalid JPEG file structure: missing SOS marker",
    "Unsupported JPEG process: SOF type ?",
    "Invalid JPEG file structure: two SOI markers",
    "Invalid JPEG file structure: SOS before SOF",
    "Failed to create temporary file ?",
    "Read failed on temporary file",
    "Seek failed on temporary file",
    "Write failed on temporary file --- out of disk space?",
    "Application transferred too few scanlines",
    "Unsupported marker type ?",
    "Virtual array controller messed up",
    "Image too wide for this implementation",
    "Read from XMS failed",
    "Write to XMS failed",
    nullptr,
    nullptr,
    "Caution: quantization tables are too coarse for baseline JPEG",
    "Adobe APP14 marker: version ?, flags ?, transform ?",
    "Unknown APP0 marker (not JFIF), length ?",
    "Unknown APP14 marker (not Adobe), length ?",
    "Define Arithmetic Table ?",
    "Define Huffman Table ?",
    "Define Quantization Table ?  precision ?",
    "Define Restart Interval ?",
    "Freed EMS handle ?",
    "Obtained EMS handle ?",
    "End Of Image",
    "?",
    "JFIF APP0 marker: version ?, density ?",
    "Warning: thumbnail image size does not match data length ?",
    "JFIF extension marker: type ?, length ?",
    "with ? x ? thumbnail image",
    "Miscellaneous marker ?, length ?",
    "Unexpected marker ?",
    nullptr,
    "Quantizing to ? = ?*?*? colors",
    "Quantizing to ? colors",
    "Selected ? colors for quantization",
    "At marker ?, recovery action ?",
    "RST?",
    "Smoothing not supported with nonstandard sampling ratios",
    "Start Of Frame ?: width=?, height=?, components=?",
    "Component ?: ?hx?v q=?",
    "Start of Image",
    "Start Of Scan: ? components",
    "Component ?: dc=? ac=?",
    "Ss=?, Se=?, Ah=?, Al=?",
    "Closed temporary file ?",
    "Opened temporary file ?",
    "JFIF extension marker: JPEG-compressed thumbnail image, length ?",
    "JFIF extension marker: palette thumbnail image, length ?",
    "JFIF extension marker: RGB thumbnail image, length ?",
    "Unrecognized component IDs ? ? ?, assuming YCbCr",
    "Freed XMS handle ?",
    "Obtained XMS handle ?",
    "Unknown Adobe color transform code ?",
    "Inconsistent progression sequence for component ? coefficient ?",
    "Corrupt JPEG data: ? extraneous bytes before marker ?",
    "Corrupt JPEG data: premature end of data segment",
    "Corrupt JPEG data: bad Huffman code",
    "Warning: unknown JFIF revision number ?",
    "Premature end of JPEG file",
    "Corrupt JPEG data: found marker ? instead of RST?",
    "Invalid SOS parameters for sequential JPEG",
    "Application transferred too many scanlines",
};

TIXJpegErrorMgr* ErrOf(j_common_ptr Info) {
  // The error manager record is the first member of TIXJpegErrorMgr's pub block;
  // client_data points back at the whole manager.
  return static_cast<TIXJpegErrorMgr*>(Info->client_data);
}

// The library requires that a fatal error does not come back to the failing call, hence the jump.
// Jump must have been filled by setjmp in a function that is still running, and destructors of C++
// objects in the frames jumped over are not run. The abort flag is set first, so it also marks the
// one case that returns.
void ErrorExit(j_common_ptr Info) {
  TIXJpegErrorMgr* E = ErrOf(Info);
  if (E->Aborting) *E->Aborting = true;
  // Finishing a decompression or compression with fewer rows than the image has
  // is how a row limit or an abort ends: the library carries on.
  if (Info->err->msg_code == JERR_TOO_LITTLE_DATA) return;
  E->ErrorCode = Info->err->msg_code;
  std::longjmp(E->Jump, 1);
}

// Level -1 is a warning about damaged data, and higher levels are trace output. Warnings are only
// counted, and decoding goes on.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level == -1) Info->err->num_warnings++;
}

// Replaces the library's default, which prints to stderr.
void OutputMessage(j_common_ptr) {}

// Leaves an empty string, since message texts come from IXJpegMessageText by code.
void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = 0; }

// The library calls this when it starts on an image, so the warning count and last code refer to
// the current one.
void ResetErrorMgr(j_common_ptr Info) {
  Info->err->num_warnings = 0;
  Info->err->msg_code = 0;
}

}  // namespace

const char* IXJpegMessageText(int Code) {
  // Covers negative codes, codes past the table and the null gaps inside it, so the result is not
  // null. The question marks in a text are returned as they stand, without the values they mark.
  if (Code < 0 || Code >= int(std::size(kMessages)) || kMessages[Code] == nullptr) return "Corrupted";
  return kMessages[Code];
}

// ---- error manager ------------------------------------------------------------------

TIXJpegErrorMgr::TIXJpegErrorMgr() : pub(std::make_unique<jpeg_error_mgr>()) {
  // Has to come first: it fills in the whole record, and would overwrite the callbacks set below.
  jpeg_std_error(pub.get());
  pub->error_exit = ErrorExit;
  pub->emit_message = EmitMessage;
  pub->output_message = OutputMessage;
  pub->format_message = FormatMessage;
  pub->reset_error_mgr = ResetErrorMgr;
}

// Defined here, where jpeg_error_mgr is a complete type, as the unique_ptr needs to delete it.
TIXJpegErrorMgr::~TIXJpegErrorMgr() = default;

jpeg_error_mgr* TIXJpegErrorMgr::Lib() { return pub.get(); }
int TIXJpegErrorMgr::WarningCount() { return int(pub->num_warnings); }
// The library stores the code of a warning in the same field, so a value other than 0 does not by
// itself mean that decoding failed.
int TIXJpegErrorMgr::LastMessageCode() { return pub->msg_code; }

// ---- source manager -------------------------------------------------------------------

struct TIXJpegSource::TMgr {
  jpeg_source_mgr pub;  // first: the library sees only this part
  // Null until SetStream, which has to be called before the library reads.
  TStream* Stream = nullptr;
  std::vector<JOCTET> Buffer;
  // True until the first fill, which tells an empty input from one that was cut short later.
  bool StartOfFile = true;
  bool AtEnd = false;  ///< the stream is exhausted: the buffer holds a made-up end marker
  bool* Aborting = nullptr;
};

namespace {

TIXJpegSource::TMgr* SrcOf(j_decompress_ptr Info) { return reinterpret_cast<TIXJpegSource::TMgr*>(Info->src); }

// Leaves buffered bytes alone: what was read ahead behind one datastream is still there when the
// library starts on the next.
void InitSource(j_decompress_ptr Info) { SrcOf(Info)->StartOfFile = true; }

// Returns TRUE even at the end of the stream or after a failed read, so the library does not go
// into its suspended state.
boolean FillInputBuffer(j_decompress_ptr Info) {
  TIXJpegSource::TMgr* S = SrcOf(Info);
  // The buffer grows to what the stream still holds, up to one block: a small
  // stream (a TIFF strip, a table segment) costs no 64 KB buffer.
  std::int64_t want = kBlockSize;
  try {
    // With 500 bytes left the buffer needs 500, with a megabyte left 65536, and at the end of the
    // stream the lower limit of 2 applies.
    want = std::clamp<std::int64_t>(S->Stream->Size() - S->Stream->Position(), 2, kBlockSize);
  } catch (...) {
    // A stream that cannot tell its size is read in whole blocks.
  }
  // The buffer grows but does not shrink, so the read below may ask for more than want.
  if (S->Buffer.size() < std::size_t(want)) S->Buffer.resize(std::size_t(want));
  std::int32_t n = 0;
  try {
    n = S->Stream->Read(S->Buffer.data(), std::int32_t(S->Buffer.size()));
  } catch (...) {
    n = 0;  // a failing stream counts as an exhausted one
  }
  if (n <= 0) {
    // Nothing at all at the first fill means there is no image, which is an error. Running dry
    // later is treated as a cut datastream and decoded as far as it goes.
    if (S->StartOfFile && S->Aborting) *S->Aborting = true;
    // Fake end-of-image markers let the library end a cut datastream cleanly. A
    // run of them, not one: a marker segment whose length runs past the end is
    // read through them, and 2 bytes a call would make that tens of thousands
    // of calls.
    // Copied from one run made once: the library may ask for it many times.
    constexpr std::size_t kEndRun = 4096;
    static const std::array<JOCTET, kEndRun> kEnd = [] {
      std::array<JOCTET, kEndRun> r{};
      for (std::size_t i = 0; i < kEndRun; i += 2) {
        r[i] = 0xFF;
        r[i + 1] = JPEG_EOI;
      }
      return r;
    }();
    // Near the end of a stream the buffer may be only a few bytes long, so it must grow before the
    // run is copied in.
    if (S->Buffer.size() < kEndRun) S->Buffer.resize(kEndRun);
    std::memcpy(S->Buffer.data(), kEnd.data(), kEndRun);
    n = std::int32_t(kEndRun);
    S->AtEnd = true;
  }
  // Taken only now, because the resizing above may have moved the buffer.
  S->pub.next_input_byte = S->Buffer.data();
  S->pub.bytes_in_buffer = std::size_t(n);
  S->StartOfFile = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr Info, long Count) {
  if (Count <= 0) return;
  TIXJpegSource::TMgr* S = SrcOf(Info);
  // A skip may span several blocks: with 30 bytes buffered, a skip of 100 uses those up, refills
  // and goes on with 70. The read pointer need not advance in between, since the refill sets it
  // anew.
  while (Count > long(S->pub.bytes_in_buffer)) {
    Count -= long(S->pub.bytes_in_buffer);
    FillInputBuffer(Info);
    // Nothing is left to skip past the end (a segment length there may be any
    // size): the made-up end marker stays for the library to read.
    if (S->AtEnd) return;
  }
  S->pub.next_input_byte += Count;
  S->pub.bytes_in_buffer -= std::size_t(Count);
}

// Nothing is given back here: the stream stands behind the last block read, which may be past the
// end of the image.
void TermSource(j_decompress_ptr) {}

}  // namespace

// The library keeps a pointer into this object, so it must live as long as Info is used for
// reading. An empty buffer makes the library ask for a fill at its first byte.
TIXJpegSource::TIXJpegSource(jpeg_decompress_struct* Info, bool* Aborting) : fMgr(std::make_unique<TMgr>()) {
  fMgr->Aborting = Aborting;
  fMgr->pub.init_source = InitSource;
  fMgr->pub.fill_input_buffer = FillInputBuffer;
  fMgr->pub.skip_input_data = SkipInputData;
  fMgr->pub.resync_to_restart = jpeg_resync_to_restart;
  fMgr->pub.term_source = TermSource;
  fMgr->pub.next_input_byte = nullptr;
  fMgr->pub.bytes_in_buffer = 0;
  Info->src = &fMgr->pub;
}

TIXJpegSource::~TIXJpegSource() = default;

// Bytes read ahead from the former stream are dropped, while the buffer's memory is kept for the
// new one.
void TIXJpegSource::SetStream(TStream* Stream) {
  fMgr->Stream = Stream;
  fMgr->AtEnd = false;
  fMgr->pub.next_input_byte = nullptr;
  fMgr->pub.bytes_in_buffer = 0;
}

// ---- destination manager -------------------------------------------------------------

struct TIXJpegDestination::TMgr {
  jpeg_destination_mgr pub;  // first: the library sees only this part
  TStream* Stream = nullptr;
  bool* Aborting = nullptr;
  std::vector<JOCTET> Buffer;
};

namespace {

TIXJpegDestination::TMgr* DstOf(j_compress_ptr Info) {
  return reinterpret_cast<TIXJpegDestination::TMgr*>(Info->dest);
}

// A stream exception must not pass through the library's C frames, so it becomes the abort flag.
// The library itself is not told and goes on compressing; the caller has to look at the flag.
void WriteOut(TIXJpegDestination::TMgr* D, std::size_t Count) {
  // A local flag, because the checked write needs a reference and Aborting may be null.
  bool shortWrite = false;
  try {
    IXStreamWriteChecked(D->Stream, shortWrite, D->Buffer.data(), int(Count));
  } catch (...) {
    shortWrite = true;
  }
  if (shortWrite && D->Aborting) *D->Aborting = true;
}

// The library calls this when compression starts; until then there is no buffer.
void InitDestination(j_compress_ptr Info) {
  TIXJpegDestination::TMgr* D = DstOf(Info);
  D->Buffer.resize(kBlockSize);
  D->pub.next_output_byte = D->Buffer.data();
  D->pub.free_in_buffer = kBlockSize;
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  TIXJpegDestination::TMgr* D = DstOf(Info);
  // The library calls this when the buffer is full and expects all of it to be written, whatever
  // free_in_buffer says at that moment.
  WriteOut(D, kBlockSize);
  D->pub.next_output_byte = D->Buffer.data();
  D->pub.free_in_buffer = kBlockSize;
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  TIXJpegDestination::TMgr* D = DstOf(Info);
  // With 65000 bytes still free, the last 536 are written. This runs only when compression is
  // finished properly; after an abort the rest of the buffer is not written.
  const std::size_t used = kBlockSize - D->pub.free_in_buffer;
  if (used > 0) WriteOut(D, used);
}

}  // namespace

TIXJpegDestination::TIXJpegDestination(jpeg_compress_struct* Info, TStream* Stream, bool* Aborting)
    : fMgr(std::make_unique<TMgr>()) {
  fMgr->Stream = Stream;
  fMgr->Aborting = Aborting;
  fMgr->pub.init_destination = InitDestination;
  fMgr->pub.empty_output_buffer = EmptyOutputBuffer;
  fMgr->pub.term_destination = TermDestination;
  fMgr->pub.next_output_byte = nullptr;
  fMgr->pub.free_in_buffer = 0;
  // As with the source, the library now points into this object, which must outlive the
  // compression.
  Info->dest = &fMgr->pub;
}

TIXJpegDestination::~TIXJpegDestination() = default;

// ---- content test and length ------------------------------------------------------------

std::int64_t IXJpegProbe(TStream* Stream, bool Tolerant) {
  const std::int64_t start = Stream->Position();
  std::uint8_t buf[152] = {0};
  // A strict test looks at the first 3 bytes only. A tolerant one tries 150 starting places, which
  // needs 150 + 2 bytes.
  const int want = Tolerant ? 152 : 3;
  const std::int32_t got = Stream->Read(buf, want);
  Stream->Seek(start, soBeginning);
  const int positions = Tolerant ? 150 : 1;
  // The bound on got keeps the test within the bytes really read. The result is a position in the
  // stream, not an offset from the start of the search.
  for (int i = 0; i < positions && i + 3 <= got; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return start + i;
  return -1;
}

std::int32_t IXJpegStreamLength(TStream* Stream) {
  const std::int64_t start = Stream->Position();
  std::int64_t length = 0;
  {
    // Segments are skipped by their length, so an FF inside one is not taken for a marker.
    // Compressed data has no length and is searched byte by byte: its stuffed FF 00 pairs and
    // restart markers fall through both tests below.
    TIXBufferedReadStream R(Stream, 8192, false);
    std::uint8_t b = 0;
    while (R.Read(&b, 1) == 1) {
      if (b != 0xFF) continue;
      if (R.Read(&b, 1) != 1) break;
      if ((b >= 0xC0 && b <= 0xCF) || (b >= 0xDA && b <= 0xFE)) {
        std::uint8_t l[2];
        if (R.Read(l, 2) != 2) break;
        const int L = (l[0] << 8) | l[1];
        // The stored length includes its own two bytes: a length of 16 leaves 14 to skip.
        R.Seek(L - 2, soCurrent);
      } else if (b == 0xD9) {
        break;
      }
    }
    // Asked of the buffered reader, as the stream beneath it may already be further on. Without an
    // end marker the length runs to where reading stopped.
    length = R.Position() - start;
  }
  Stream->Seek(start, soBeginning);
  return std::int32_t(length);
}

bool IXJpegFrameSize(TStream* Stream, std::int32_t& Width, std::int32_t& Height) {
  const std::int64_t start = Stream->Position();
  bool found = false;
  {
    TIXBufferedReadStream R(Stream, 8192, false);
    std::uint8_t b = 0;
    while (!found && R.Read(&b, 1) == 1) {
      if (b != 0xFF) continue;
      if (R.Read(&b, 1) != 1) break;
      // A frame header comes before the scan data, so at a start of scan or end of image the
      // search is over. Width and Height then keep the values the caller gave them.
      if (b == 0xDA || b == 0xD9) break;
      // Markers without a segment: fill bytes, start of image, restarts, TEM.
      if (b == 0xFF || b == 0x00 || b == 0x01 || (b >= 0xD0 && b <= 0xD8)) {
        // A fill byte may be the FF that opens the next marker, so it is put back: FF FF C0 is
        // still seen as C0.
        if (b == 0xFF) R.Seek(-1, soCurrent);
        continue;
      }
      std::uint8_t s[7];
      if (R.Read(s, 2) != 2) break;
      const int L = (s[0] << 8) | s[1];
      // A length below 2 cannot cover its own field, and the skip would go backwards.
      if (L < 2) break;
      // Start of frame: every C0..CF but the table markers C4, C8 and CC.
      if (b >= 0xC0 && b <= 0xCF && b != 0xC4 && b != 0xC8 && b != 0xCC) {
        // One byte of sample precision, then height and width with the high byte first: 01 E0 02
        // 80 gives 480 rows of 640 pixels.
        if (R.Read(s + 2, 5) != 5) break;
        Height = (s[3] << 8) | s[4];
        Width = (s[5] << 8) | s[6];
        found = true;
      } else {
        R.Seek(L - 2, soCurrent);
      }
    }
  }
  Stream->Seek(start, soBeginning);
  return found;
}

TIXJpegConvertColor IXJpegConvertColor() {
  // A conversion function set in the global settings takes precedence over the built-in one.
  const TIXConvertColorFunction f = IXGetGlobalSettings()->ConvertColorFunction();
  return f ? f : IXDefaultConvertColor;
}

// ---- embedded ICC profile ------------------------------------------------------------------

namespace {

// The closing zero is part of the tag. With the sequence number and chunk count behind it, the
// profile data starts at byte 14 of the payload.
constexpr char kICCTag[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// Profile bytes per APP2 chunk written: well inside the marker's 65533-byte payload.
constexpr std::size_t kICCChunkData = 32000;

bool ReadByte(TStream& S, std::uint8_t& b) { return S.Read(&b, 1) == 1; }

bool ReadLength(TStream& S, int& L) {
  std::uint8_t l[2];
  if (S.Read(l, 2) != 2) return false;
  L = (l[0] << 8) | l[1];
  // Refusing lengths below 2 lets callers use L - 2 as a size or skip distance without a check of
  // their own.
  return L >= 2;
}

}  // namespace

void IXJpegReadICC(TStream* Stream, TIOParamBlock& IOParams) {
  const std::int64_t start = Stream->Position();
  // A slot for each value of the one-byte sequence number, so it can index without a check, and
  // chunks may arrive in any order. A repeated number replaces the earlier chunk.
  std::vector<std::vector<std::uint8_t>> chunks(256);  // by sequence number
  bool any = false;
  {
    TIXBufferedReadStream R(Stream, 8192, false);
    int read = 0;
    std::uint8_t b = 0;
    while (ReadByte(R, b)) {
      if (b != 0xFF) continue;
      if (!ReadByte(R, b)) break;
      if (b <= 0xBF || (b >= 0xD0 && b <= 0xD8) || b == 0xFF) continue;
      int L = 0;
      if (b == 0xE2) {
        if (!ReadLength(R, L)) break;
        std::vector<std::uint8_t> payload(std::size_t(L - 2));
        if (R.Read(payload.data(), L - 2) != L - 2) break;
        // APP2 is used for other data too; a payload without the tag is passed over and the search
        // goes on.
        if (payload.size() < 14 || std::memcmp(payload.data(), kICCTag, sizeof kICCTag) != 0) continue;
        const int seq = payload[12], count = payload[13];
        chunks[std::size_t(seq)].assign(payload.begin() + 14, payload.end());
        any = true;
        // Ends the search once as many chunks have been read as the current one announces, without
        // going on to the frame header.
        if (++read == count) break;
      } else if (b == 0xC4 || b == 0xC8 || b == 0xCC || (b >= 0xDA && b <= 0xE1) || b >= 0xE3) {
        if (!ReadLength(R, L)) break;
        R.Seek(L - 2, soCurrent);
      } else {
        break;  // a frame header or the end of the image: profiles come before
      }
    }
  }
  if (any) {
    std::vector<std::uint8_t> profile;
    // Numbering starts at 1, so slot 0 is left out. A number that did not turn up adds nothing,
    // and the chunks around it are joined directly.
    for (std::size_t seq = 1; seq < chunks.size(); ++seq) profile.insert(profile.end(), chunks[seq].begin(), chunks[seq].end());
    IOParams.InputICCProfile()->LoadFromBuffer(profile.data(), std::int32_t(profile.size()));
  }
  Stream->Seek(start, soBeginning);
}

void IXJpegEmbedICC(TIOParamBlock& IOParams) {
  TIXMarkerList* ml = IOParams.JPEG_MarkerList();
  // Takes out the APP2 markers already on the list, so that repeated calls do not pile up
  // profiles. With an empty profile that is all that happens.
  ml->DeleteMarkerInstances(IXJPEG_APP2);
  const TIXICC* icc = IOParams.InputICCProfile();
  const std::size_t len = std::size_t(icc->RawLength());
  // Rounded up: 70000 bytes give 3 chunks, of 32000, 32000 and 6000 bytes.
  const std::size_t n = (len + kICCChunkData - 1) / kICCChunkData;
  // The limit is 255 * 32000 = 8160000 bytes. A longer profile is left out as a whole, after the
  // old markers have gone.
  if (n > 255) return;  // the chunk count is one byte
  std::vector<std::uint8_t> payload;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = i * kICCChunkData, size = std::min(kICCChunkData, len - from);
    payload.assign(kICCTag, kICCTag + sizeof kICCTag);
    payload.push_back(std::uint8_t(i + 1));
    payload.push_back(std::uint8_t(n));
    payload.insert(payload.end(), icc->Raw() + from, icc->Raw() + from + size);
    // The payload is at most 32000 + 14 bytes, so the 16-bit size does not overflow.
    ml->AddMarker(IXJPEG_APP2, payload.data(), std::uint16_t(payload.size()));
  }
}
