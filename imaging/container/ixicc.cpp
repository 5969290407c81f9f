/*
 * Keeps one ICC profile as raw bytes plus an opened LittleCMS handle, and converts pixel rows from
 * it to another profile. Loading clears the object, fills the bytes, then opens them and picks out
 * the header texts. A row conversion unpacks the caller's layout into four 16-bit channels per
 * pixel, runs the library on that array and packs the result into the output layout. The prepared
 * transform stays in the object between rows. It is borrowed from a process-wide cache where
 * possible and otherwise owned by the object, and that difference decides who deletes it.
 */
#include "imaging/container/ixicc.h"

#include <mutex>

#include <lcms2.h>

#include <cstring>

#include "imaging/container/ixstoredint.h"
#include "imaging/container/ixstreams.h"

namespace {

std::uint32_t BE32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Every work entry is four 16-bit channels (8 bytes); layouts with fewer
// channels carry the rest as extra channels, so one array serves them all.
cmsUInt32Number WorkType(TIXColorSpace Layout) {
  switch (Layout) {
    // The four RGB layouts share one type because ToWork has already put the channels in R, G, B
    // order and the words in host byte order.
    case ixcmsRGB:
    case ixcmsBGR:
    case ixcmsRGB48:
    case ixcmsRGB48_SE:
      return COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
    case ixcmsCMYK:
    case ixcmsCMYK6:
      return COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | BYTES_SH(2);
    case ixcmsCIELab:
      return COLORSPACE_SH(PT_Lab) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
    case ixcmsGray8:
      return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(2) | EXTRA_SH(3);
    case ixcmsYCBCR:
      return COLORSPACE_SH(PT_YCbCr) | CHANNELS_SH(3) | BYTES_SH(2) | EXTRA_SH(1);
  }
  return 0;
}

// Multiplying by 257 repeats the byte in both halves: 0xAB becomes 0xABAB and 255 becomes 65535,
// so full scale stays full scale. High undoes this exactly.
inline std::uint16_t Widen(std::uint8_t v) { return std::uint16_t(v * 257); }
inline std::uint8_t High(std::uint16_t v) { return std::uint8_t(v >> 8); }
inline std::uint16_t Swap16(std::uint16_t v) { return std::uint16_t((v >> 8) | (v << 8)); }

// Unpacks n pixels into w, which must hold 4 * n words. Channels a layout lacks are set to 0. The
// channel order here has to agree with WorkType and FromWork, so change the three together.
void ToWork(TIXColorSpace Layout, const std::uint8_t* in, std::uint16_t* w, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i, w += 4) {
    switch (Layout) {
      case ixcmsRGB:
        w[0] = Widen(in[0]); w[1] = Widen(in[1]); w[2] = Widen(in[2]); w[3] = 0;
        in += 3;
        break;
      case ixcmsBGR:
        w[0] = Widen(in[2]); w[1] = Widen(in[1]); w[2] = Widen(in[0]); w[3] = 0;
        in += 3;
        break;
      case ixcmsCMYK:
        // Stored bytes count down to no ink while the library's 16-bit CMYK counts up from it: 255
        // becomes 0 and 0 becomes 65535.
        for (int c = 0; c < 4; ++c) w[c] = Widen(std::uint8_t(255 - in[c]));
        in += 4;
        break;
      case ixcmsCMYK6:
        for (int c = 0; c < 4; ++c) w[c] = Widen(in[c]);
        in += 6;
        break;
      case ixcmsCIELab:
        // a and b are signed; the 16-bit Lab encoding puts their zero at 0x8080.
        w[0] = Widen(in[0]);
        // For example, a = 0 is shifted to 128 and widened to 0x8080, a = -128 gives 0 and a = 127
        // gives 0xFFFF.
        w[1] = Widen(std::uint8_t(std::int8_t(in[1]) + 128));
        w[2] = Widen(std::uint8_t(std::int8_t(in[2]) + 128));
        w[3] = 0;
        in += 3;
        break;
      case ixcmsGray8:
        w[0] = Widen(in[0]); w[1] = w[2] = w[3] = 0;
        in += 1;
        break;
      case ixcmsRGB48:
      case ixcmsRGB48_SE: {
        std::uint16_t v[3];
        // Copied bytewise because a byte buffer need not be aligned for 16-bit words.
        std::memcpy(v, in, 6);
        for (int c = 0; c < 3; ++c) w[c] = Layout == ixcmsRGB48 ? v[c] : Swap16(v[c]);
        w[3] = 0;
        in += 6;
        break;
      }
      case ixcmsYCBCR:
        w[0] = Widen(in[0]); w[1] = Widen(in[1]); w[2] = Widen(in[2]); w[3] = 0;
        in += 3;
        break;
    }
  }
}

// The reverse of ToWork. The 8-bit layouts keep only the high byte, so values are cut and not
// rounded: 0x80FF gives 0x80.
void FromWork(TIXColorSpace Layout, const std::uint16_t* w, std::uint8_t* out, std::int32_t n) {
  for (std::int32_t i = 0; i < n; ++i, w += 4) {
    switch (Layout) {
      case ixcmsRGB:
      case ixcmsYCBCR:
        out[0] = High(w[0]); out[1] = High(w[1]); out[2] = High(w[2]);
        out += 3;
        break;
      case ixcmsBGR:
        out[0] = High(w[2]); out[1] = High(w[1]); out[2] = High(w[0]);
        out += 3;
        break;
      case ixcmsCMYK:
        for (int c = 0; c < 4; ++c) out[c] = std::uint8_t(255 - High(w[c]));
        out += 4;
        break;
      case ixcmsCMYK6:
        // The last 2 of the 6 bytes are stepped over and keep what the output buffer held.
        for (int c = 0; c < 4; ++c) out[c] = High(w[c]);
        out += 6;
        break;
      case ixcmsCIELab:
        out[0] = High(w[0]);
        out[1] = std::uint8_t(int(High(w[1])) - 128);
        out[2] = std::uint8_t(int(High(w[2])) - 128);
        out += 3;
        break;
      case ixcmsGray8:
        out[0] = High(w[0]);
        out += 1;
        break;
      case ixcmsRGB48:
      case ixcmsRGB48_SE: {
        std::uint16_t v[3];
        for (int c = 0; c < 3; ++c) v[c] = Layout == ixcmsRGB48 ? w[c] : Swap16(w[c]);
        std::memcpy(out, v, 6);
        out += 6;
        break;
      }
    }
  }
}

// Text of a tag from Skip bytes into it, up to its first zero byte or its end;
// empty when it would be 1000 characters or longer.
std::string TagText(const std::vector<std::uint8_t>& raw, std::uint32_t off, std::uint32_t size, std::uint32_t skip) {
  // The end is summed in 64 bits and cut at the end of the data, because ReadHeaderTexts checks
  // offset and size singly and not their sum. A start behind the end yields an empty string.
  if (size <= skip) return {};
  std::uint64_t b = std::uint64_t(off) + skip;
  std::uint64_t e = std::min<std::uint64_t>(std::uint64_t(off) + size, raw.size());
  std::string t;
  for (std::uint64_t i = b; i < e && raw[i] != 0; ++i) t.push_back(char(raw[i]));
  return t.size() >= 1000 ? std::string() : t;
}

}  // namespace

namespace {

// No cache inside a transform: one may convert from several threads at once.
void* NewTransform(void* In, void* Out, TIXColorSpace InputFormat, TIXColorSpace OutputFormat) {
  return cmsCreateTransform(static_cast<cmsHPROFILE>(In), WorkType(InputFormat), static_cast<cmsHPROFILE>(Out),
                            WorkType(OutputFormat), INTENT_PERCEPTUAL, cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE);
}

// Transforms between embedded profiles and the working one, made once per
// pair: every page of a document carries the same profile, and making the
// transform costs more than converting a page with it.
class TTransformCache {
 public:
  ~TTransformCache() {
    for (Entry& e : fEntries) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(e.Transform));
  }
  // Finds or makes the transform for a pair; on nullptr the caller builds a private one. The key
  // holds the profiles' full bytes and not their handles, so separate objects loaded from equal
  // data share an entry.
  void* Get(const TIXICC& In, const TIXICC& Out, bool OutIsSRGB, TIXColorSpace InputFormat,
            TIXColorSpace OutputFormat) {
    // A source without bytes has nothing to be recognised by, so a built-in sRGB source is not
    // cached. As a destination, sRGB is recognised by the flag, with an empty byte vector in the
    // key.
    if (In.RawLength() <= 0 || (!OutIsSRGB && Out.RawLength() <= 0)) return nullptr;
    const std::vector<std::uint8_t> in(In.Raw(), In.Raw() + In.RawLength());
    std::vector<std::uint8_t> out;
    if (!OutIsSRGB) out.assign(Out.Raw(), Out.Raw() + Out.RawLength());
    // Held during creation too, so two threads asking for the same new pair make it only once.
    std::lock_guard<std::mutex> lock(fMutex);
    for (const Entry& e : fEntries)
      if (e.InputFormat == InputFormat && e.OutputFormat == OutputFormat && e.OutIsSRGB == OutIsSRGB &&
          e.In == in && e.Out == out)
        return e.Transform;
    // Nothing is evicted when the table is full, since objects may still hold the handles in it.
    if (fEntries.size() >= kMaxEntries) return nullptr;
    void* t = NewTransform(In.MSProfile(), Out.MSProfile(), InputFormat, OutputFormat);
    // A failed creation is not stored, so a later request tries again. A LittleCMS transform does
    // not need its profiles once made, so an entry may outlive In and Out.
    if (t) fEntries.push_back({in, std::move(out), OutIsSRGB, InputFormat, OutputFormat, t});
    return t;
  }

 private:
  static constexpr std::size_t kMaxEntries = 16;
  struct Entry {
    std::vector<std::uint8_t> In, Out;
    bool OutIsSRGB;
    TIXColorSpace InputFormat, OutputFormat;
    void* Transform;
  };
  std::mutex fMutex;
  std::vector<Entry> fEntries;
};

}  // namespace

void* TIXICC::SharedTransform(const TIXICC& In, const TIXICC& Out, TIXColorSpace InputFormat,
                              TIXColorSpace OutputFormat) {
  // Built on first use; the language makes that initialisation thread-safe.
  static TTransformCache cache;
  return cache.Get(In, Out, Out.fIsSRGB, InputFormat, OutputFormat);
}

TIXICC::TIXICC(bool /*UseLCMS*/) {}

TIXICC::~TIXICC() { Clear(); }

void TIXICC::FreeTransform() {
  // A shared handle may be in use by other objects, so here only the pointer to it is dropped.
  if (fMSTransform && !fSharedTransform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(fMSTransform));
  fMSTransform = nullptr;
  fSharedTransform = false;
  fApplied = true;
}

// fApplied is reset last because FreeTransform sets it to true.
void TIXICC::Clear() {
  if (fMSTransform) FreeTransform();
  if (fMSProfile) cmsCloseProfile(static_cast<cmsHPROFILE>(fMSProfile));
  fMSProfile = nullptr;
  fIsSRGB = false;
  fInputFormat = fOutputFormat = ixcmsRGB;
  fIntent = fFlags = 0;
  fRaw.clear();
  fApplied = false;
}

// The texts are emptied first, so a profile too short to read leaves none from its predecessor.
// The ICC header takes 128 bytes, with the two colour space signatures at 16 and 20; the tag count
// and the 12-byte entries (signature, offset, size) follow. A bad entry ends the walk and keeps
// the texts found before it.
void TIXICC::ReadHeaderTexts() {
  fCopyright.clear();
  fDescription.clear();
  fInputColorSpace.clear();
  fOutputColorSpace.clear();
  const std::size_t len = fRaw.size();
  if (len <= 128) return;
  fInputColorSpace.assign(reinterpret_cast<const char*>(&fRaw[16]), 4);
  fOutputColorSpace.assign(reinterpret_cast<const char*>(&fRaw[20]), 4);
  if (len < 132) return;
  const std::int32_t n = std::int32_t(BE32(&fRaw[128]));
  if (n < 0 || n > 1000) return;
  for (std::int32_t i = 0; i < n; ++i) {
    // Entry 2, for instance, starts at 132 + 24 = 156, with its offset at 160 and its size at 164.
    const std::size_t at = 132 + std::size_t(i) * 12;
    if (at + 12 > len) break;
    const std::int32_t off = std::int32_t(BE32(&fRaw[at + 4]));
    const std::int32_t size = std::int32_t(BE32(&fRaw[at + 8]));
    if (off < 0 || size < 0 || std::size_t(off) > len || std::size_t(size) > len) break;
    if (size >= 1000) continue;
    // Text data follows a 4-byte type signature and 4 reserved bytes; a description has a 4-byte
    // character count as well. A "cprt" tag of 20 bytes therefore yields at most 12 characters.
    if (std::memcmp(&fRaw[at], "cprt", 4) == 0) fCopyright = TagText(fRaw, off, size, 8);
    else if (std::memcmp(&fRaw[at], "desc", 4) == 0) fDescription = TagText(fRaw, off, size, 12);
  }
}

void TIXICC::OpenRaw() {
  // Bytes the library refuses stay in fRaw with a null handle, so IsValid is false while
  // SaveToStream still writes them.
  if (!fRaw.empty())
    fMSProfile = cmsOpenProfileFromMem(fRaw.data(), cmsUInt32Number(fRaw.size()));
  ReadHeaderTexts();
}

// Clear runs before the copy, so buffer must not point into this object's own Raw() bytes.
void TIXICC::LoadFromBuffer(const void* buffer, std::int32_t bufferlen) {
  Clear();
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  if (p && bufferlen > 0) fRaw.assign(p, p + bufferlen);
  OpenRaw();
}

void TIXICC::LoadFromStream(TStream* Stream, bool StandardICC) {
  Clear();
  std::int64_t len;
  if (StandardICC) {
    len = Stream->Size() - Stream->Position();
  } else {
    len = IXReadInt32LE(Stream);
    // Tested before the resize, so a damaged length raises instead of causing a huge allocation.
    if (len < 0 || len > Stream->Size() - Stream->Position()) throw EReadError("Stream read error");
  }
  if (len > 0x7FFFFFFF) throw EReadError("Stream read error");
  fRaw.resize(std::size_t(len));
  if (len > 0) Stream->ReadBuffer(fRaw.data(), std::int32_t(len));
  OpenRaw();
}

void TIXICC::LoadFromFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&f, true);
}

void TIXICC::SaveToStream(TStream* Stream, bool StandardICC) const {
  // The built-in sRGB profile keeps no bytes of its own: it is stored as the
  // library writes it, so that a reader gets the profile back.
  std::vector<std::uint8_t> srgb;
  if (fRaw.empty() && fIsSRGB && fMSProfile) {
    // With a null buffer the library only reports the size needed; the second call fills the
    // bytes.
    cmsUInt32Number n = 0;
    if (cmsSaveProfileToMem(static_cast<cmsHPROFILE>(fMSProfile), nullptr, &n) && n > 0) {
      srgb.resize(n);
      if (!cmsSaveProfileToMem(static_cast<cmsHPROFILE>(fMSProfile), srgb.data(), &n)) srgb.clear();
    }
  }
  const std::vector<std::uint8_t>& bytes = srgb.empty() ? fRaw : srgb;
  if (!StandardICC) IXWriteInt32LE(Stream, std::int32_t(bytes.size()));
  if (!bytes.empty()) Stream->WriteBuffer(bytes.data(), std::int32_t(bytes.size()));
}

void TIXICC::Assign(const TIXICC* Source) {
  // Without this test Clear would wipe the bytes about to be copied.
  if (Source == this) return;
  Clear();
  if (!Source) return;
  // The sRGB profile keeps no bytes; a copy of it is the sRGB profile again.
  if (Source->fIsSRGB) {
    Assign_sRGBProfile();
    return;
  }
  fRaw = Source->fRaw;
  OpenRaw();
}

void TIXICC::Assign_sRGBProfile() {
  Clear();
  fMSProfile = cmsCreate_sRGBProfile();
  fIsSRGB = fMSProfile != nullptr;
}

void TIXICC::Assign_LabProfile(double, double, double) { Clear(); }
void TIXICC::Assign_LabProfileFromTemp(int) { Clear(); }
void TIXICC::Assign_LabProfileD50() { Clear(); }
void TIXICC::Assign_XYZProfile() { Clear(); }

bool TIXICC::CheckTransform(TIXColorSpace InputFormat) const {
  if (fInputColorSpace.empty()) return true;
  switch (InputFormat) {
    case ixcmsCMYK:
    case ixcmsCMYK6:
      return fInputColorSpace == "CMYK";
    case ixcmsCIELab:
      // ICC signatures have four characters, so shorter names are padded with a space.
      return fInputColorSpace == "Lab ";
    case ixcmsGray8:
      return fInputColorSpace == "GRAY";
    case ixcmsYCBCR:
      return fInputColorSpace == "YCbr";
    case ixcmsRGB:
    case ixcmsBGR:
    case ixcmsRGB48:
    case ixcmsRGB48_SE:
      return fInputColorSpace == "RGB ";
  }
  return false;
}

bool TIXICC::Transform(TIXICC* Destination, TIXColorSpace InputFormat, TIXColorSpace OutputFormat,
                       std::int32_t Intent, std::int32_t Flags, const void* InputBuffer, void* OutputBuffer,
                       std::int32_t ImageWidth) {
  if (InputFormat > ixcmsYCBCR || OutputFormat > ixcmsYCBCR) return false;
  // Destination is not part of the comparison: a caller that switches to another destination
  // profile has to call FreeTransform first.
  const bool reuse = fMSTransform && fInputFormat == InputFormat && fOutputFormat == OutputFormat &&
                     fIntent == Intent && fFlags == Flags;
  if (!reuse) {
    if (fMSTransform) FreeTransform();
    if (fMSProfile && Destination && Destination->fMSProfile) {
      fMSTransform = SharedTransform(*this, *Destination, InputFormat, OutputFormat);
      fSharedTransform = fMSTransform != nullptr;
      // Reached when the cache is full, cannot identify the pair or failed to make the transform;
      // the result belongs to this object.
      if (!fMSTransform) fMSTransform = NewTransform(fMSProfile, Destination->fMSProfile, InputFormat, OutputFormat);
    }
    fInputFormat = InputFormat;
    fOutputFormat = OutputFormat;
    fIntent = Intent;
    fFlags = Flags;
  }
  if (!fMSTransform) return false;
  // A width of 0 still tells whether a transform exists, without touching the buffers.
  if (ImageWidth <= 0) return true;
  // Separate work arrays allow InputBuffer and OutputBuffer to be the same row, as Apply2 passes
  // them.
  std::vector<std::uint16_t> in(std::size_t(ImageWidth) * 4), out(std::size_t(ImageWidth) * 4);
  ToWork(InputFormat, static_cast<const std::uint8_t*>(InputBuffer), in.data(), ImageWidth);
  cmsDoTransform(static_cast<cmsHTRANSFORM>(fMSTransform), in.data(), out.data(), cmsUInt32Number(ImageWidth));
  FromWork(OutputFormat, out.data(), static_cast<std::uint8_t*>(OutputBuffer), ImageWidth);
  return true;
}
