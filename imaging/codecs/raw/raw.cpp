// Camera RAW: the reading pipeline from stream to bitmap, the tone curve and
// output, and the un-rotation of diagonal sensors.
#include "imaging/codecs/raw/raw.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/codecs/codecsupport.h"
#include "imaging/codecs/raw/rawdecoder.h"
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixexif.h"
#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/ioexif.h"
#include "imaging/io/ioparams.h"
#include "imaging/processing/ixproc.h"
#include "imaging/processing/ixwhitebalance.h"

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
/// From this size on, Image is mapped on its own, aligned to 2 MB and offered
/// huge pages: its first touch then costs a page fault per 2 MB instead of per
/// 4 kB, which is a good part of a large sensor's decode.
constexpr std::size_t kHugeFrom = 4 * kHugePage;
std::size_t huge_length(std::size_t Bytes) { return (Bytes + kHugePage - 1) / kHugePage * kHugePage; }
}  // namespace

void* raw_zeroed_alloc(std::size_t Bytes) {
  if (Bytes < kHugeFrom) {
    void* p = std::calloc(Bytes ? Bytes : 1, 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  const std::size_t len = huge_length(Bytes);
  if (len > std::size_t(-1) - kHugePage) throw std::bad_alloc();
  void* m = ::mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  // Anonymous pages are zero; keep the 2 MB-aligned part and give back the rest.
  const std::uintptr_t base = std::uintptr_t(m), at = (base + kHugePage - 1) / kHugePage * kHugePage;
  if (at > base) ::munmap(m, at - base);
  if (base + kHugePage > at) ::munmap(reinterpret_cast<void*>(at + len), base + kHugePage - at);
  ::madvise(reinterpret_cast<void*>(at), len, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(at);
}

void raw_release_pages(void* P, std::size_t Bytes, std::size_t From, std::size_t To) noexcept {
  if (Bytes < kHugeFrom || To <= From) return;
  // Only whole pages inside the range: the bytes beside it may still be in use.
  constexpr std::size_t kPage = 4096;
  const std::uintptr_t base = std::uintptr_t(P);
  const std::uintptr_t a = (base + From + kPage - 1) / kPage * kPage, b = (base + To) / kPage * kPage;
  if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

void raw_zeroed_free(void* P, std::size_t Bytes) noexcept {
  if (!P) return;
  if (Bytes < kHugeFrom) std::free(P);
  else ::munmap(P, huge_length(Bytes));
}

void reset_decoder_state(TIXRawDecoder& D) {
  D.BitBuffer = 0;
  D.BitCount = 0;
  D.BitPastEnd = 0;
  D.LeafCounter = 0;
  D.DC40Source = 0;
  std::memset(D.DC40Roots, 0, sizeof D.DC40Roots);
  D.CurrentNode = 0;
}

namespace {

void report(TIXRawDecoder& D, int Percent) {
  if (D.Progress.fOnProgress) D.Progress.fOnProgress(D.Progress.Sender, Percent);
}

/// The tone curve of the write: the brightest 1 % (0.5 % for Fujifilm) of the
/// luminance histogram becomes white. Its factors are worked out once per
/// luminance in a table for an image of more pixels than the table has entries,
/// and per pixel for a smaller one, where filling the table would cost more.
class TToneCurve {
 public:
  TToneCurve(const TIXRawDecoder& D, double Scale16) : gamma_(D.Gamma - 1.0), scale16_(Scale16) {
    const double p = D.Make == "FUJIFILM" ? 0.005 : 0.01;
    const std::int64_t perc = std::int64_t(double(D.Width) * D.Height * p);
    std::int64_t total = 0;
    int v = 0;
    for (int i = 8191; i > 0; --i) {
      total += D.Histogram[i];
      if (total > perc) {
        v = i;
        break;
      }
    }
    // An all-black image has no bright end: keep the curve finite.
    white_ = v * 16 == 0 ? 1 : v * 16;
    scale_ = D.Bright * 442 / white_;
    if (std::int64_t(D.Width) * D.Height > 65536) {
      table_.resize(65536);
      for (int i = 0; i < 65536; ++i) table_[std::size_t(i)] = Factor(i);
    }
  }
  double operator()(std::uint16_t Luminance) const { return table_.empty() ? Factor(Luminance) : table_[Luminance]; }

 private:
  double Factor(int i) const { return i == 0 ? 0 : std::pow(2.0 * i / white_, gamma_) * scale_ * scale16_; }
  double gamma_, scale16_, white_ = 1, scale_ = 0;
  std::vector<double> table_;
};

template <class Sample, int Max>
void write_rows(TIXRawDecoder& D, TIXBitmap* Bitmap, TIXPixelFormat Format, const char* Name) {
  const TToneCurve tone(D, Max == 255 ? 1.0 : 65535.0 / 255);
  const int w = (D.Width - 2 * D.Trim) * D.XMag, h = (D.Height - 2 * D.Trim) * D.YMag;
  if (w <= 0 || h <= 0 || !Bitmap->Allocate(w, h, Format)) raw_out_of_memory(Name);
  TIXAccessGuard guard(Bitmap, ixdWrite);
  // Rows of a file-held or virtual bitmap are brought in one at a time: those stay on one thread.
  const bool shared = Bitmap->Location() == ixMemory && !Bitmap->IsVirtual();
  const int rows = D.Height - 2 * D.Trim;
  raw_in_bands(rows, [&](int, int From, int To) {
    std::vector<Sample> row;
    try {
      row.resize(std::size_t(w) * 3);
    } catch (const std::bad_alloc&) {
      raw_out_of_memory(Name);
    }
    for (int y = D.Trim + From; y < D.Trim + To; ++y) {
      if constexpr (Max == 255) {
        // The common case straight into the bitmap's row, in its blue, green, red order.
        if (D.XMag == 1 && D.YMag == 1) {
          std::uint8_t* o = Bitmap->ScanLine(y - D.Trim);
          const std::uint16_t* s = &D.Image[(std::size_t(y) * std::size_t(D.Width) + std::size_t(D.Trim)) * 4];
          for (int x = 0; x < w; ++x, s += 4, o += 3) {
            const double f = tone(s[3]);
            o[0] = std::uint8_t(std::clamp(s[2] * f, 0.0, 255.0));
            o[1] = std::uint8_t(std::clamp(s[1] * f, 0.0, 255.0));
            o[2] = std::uint8_t(std::clamp(s[0] * f, 0.0, 255.0));
          }
          continue;
        }
      }
      Sample* o = row.data();
      const std::uint16_t* s = &D.Image[(std::size_t(y) * std::size_t(D.Width) + std::size_t(D.Trim)) * 4];
      for (int x = D.Trim; x < D.Width - D.Trim; ++x, s += 4) {
        const double f = tone(s[3]);
        // Limited first, the conversion truncates as trunc would.
        Sample px[3];
        for (int c = 0; c < 3; ++c) px[c] = Sample(std::clamp(s[c] * f, 0.0, double(Max)));
        for (int k = 0; k < D.XMag; ++k, o += 3) {
          o[0] = px[0];
          o[1] = px[1];
          o[2] = px[2];
        }
      }
      for (int k = 0; k < D.YMag; ++k) {
        std::uint8_t* line = Bitmap->ScanLine((y - D.Trim) * D.YMag + k);
        if constexpr (Max == 255) IXCopyBGRToRGB(line, row.data(), w);
        else std::memcpy(line, row.data(), std::size_t(w) * 6);
      }
    }
    // The band's rows of Image are not read again: their memory goes back while
    // the bitmap fills, so the two are not both whole at the peak.
    const std::size_t rowBytes = std::size_t(D.Width) * 4 * sizeof(std::uint16_t);
    raw_release_pages(D.Image.data(), D.Image.size() * sizeof(std::uint16_t), std::size_t(D.Trim + From) * rowBytes,
                      std::size_t(D.Trim + To) * rowBytes);
  }, shared);
}

template <class Sample>
void unrotate_diagonal(TIXBitmap* Bitmap) {
  const int width = Bitmap->Width(), height = Bitmap->Height();
  if (width <= 0 || height <= 0) return;
  const TIXPixelFormat format = Bitmap->PixelFormat();
  std::vector<Sample> src(std::size_t(width) * std::size_t(height) * 3);
  for (int r = 0; r < height; ++r)
    std::memcpy(&src[std::size_t(r) * std::size_t(width) * 3], Bitmap->ScanLine(r), std::size_t(width) * 3 * sizeof(Sample));
  const auto lit = [&](int k) {
    const Sample* p = &src[std::size_t(k) * 3];
    return p[0] || p[1] || p[2];
  };
  int first = 0, last = width - 1;
  while (first < width && !lit(first)) ++first;
  while (last > 0 && !lit(last)) --last;
  const int lim = 2 * (width - first) - 4;
  // Nothing lit in the first row: no diagonal picture to stand upright.
  if (first == width || lim <= 1 || last <= 0) return;
  const std::size_t cols = std::size_t(last);
  std::vector<Sample> grid(std::size_t(lim) * cols * 3, 0);
  for (int r = 0; r < height; ++r)
    for (int k = 0; k < width; ++k) {
      const int d = r + k - last + 5, e = (k - r + last - 1) / 2;
      if (d >= 0 && d < lim && e >= 0 && e < last)
        std::memcpy(&grid[(std::size_t(d) * cols + std::size_t(e)) * 3], &src[(std::size_t(r) * std::size_t(width) + std::size_t(k)) * 3],
                    3 * sizeof(Sample));
    }
  const int outW = 2 * last;
  TIXBitmap result;
  if (!result.AllocateCleared(outW, lim, format)) throw std::bad_alloc();
  std::vector<Sample> line(std::size_t(outW) * 3, 0);
  const auto cell = [&](int y, int x) { return &grid[(std::size_t(y) * cols + std::size_t(x)) * 3]; };
  for (int y = 1; y < lim; ++y) {
    for (int x = 1; x < outW; ++x) {
      Sample* o = &line[std::size_t(x) * 3];
      const Sample* s = cell(y, x / 2);
      if (((y + x) & 1) == 0) {
        std::memcpy(o, s, 3 * sizeof(Sample));
      } else if (y - 1 < lim - 2 && x - 1 < outW - 2) {
        const Sample* up = cell(y - 1, x / 2);
        const Sample* down = cell(y + 1, x / 2);
        const Sample* side = (y & 1) ? cell(y, x / 2 - 1) : cell(y, x / 2 + 1);
        for (int c = 0; c < 3; ++c) o[c] = Sample((unsigned(up[c]) + down[c] + side[c] + s[c]) >> 2);
      }
    }
    // Row y of the grid makes output row y - 1, so the last output row stays black.
    std::memcpy(result.ScanLine(y - 1), line.data(), std::size_t(outW) * 3 * sizeof(Sample));
  }
  Bitmap->Assign(&result);
}

bool has_image(TIXBitmap* B) { return B && !B->IsEmpty(); }

}  // namespace

void write_ppm(TIXRawDecoder& D, TIXBitmap* Bitmap) { write_rows<std::uint8_t, 255>(D, Bitmap, ix24RGB, "write_ppm()"); }
void write_ppm16(TIXRawDecoder& D, TIXBitmap* Bitmap) {
  write_rows<std::uint16_t, 65535>(D, Bitmap, ix48RGB, "write_ppm16()");
}
void unrotate_diagonal24(TIXBitmap* Bitmap) { unrotate_diagonal<std::uint8_t>(Bitmap); }
void unrotate_diagonal48(TIXBitmap* Bitmap) { unrotate_diagonal<std::uint16_t>(Bitmap); }

void IXRAWRead(TStream* Stream, TIXBitmap* Bitmap, TIOParamBlock& Params, TProgressRec& Progress, bool Preview) {
  bool local = false;
  bool& aborting = IXAbortFlag(Progress, local);
  if (Params.RAW_GetExifThumbnail()) {
    const bool before = aborting;
    Params.SetEXIF_Bitmap(nullptr);
    Params.SetRAW_GetExifThumbnail(false);
    IXRAWRead(Stream, Bitmap, Params, Progress, true);
    Params.SetRAW_GetExifThumbnail(true);
    // A thumbnail taken is a read that succeeded, whether or not the camera is known.
    aborting = before;
    if (has_image(Params.EXIF_Bitmap())) {
      if (!Preview) Bitmap->Assign(Params.EXIF_Bitmap());
      return;
    }
    Stream->SetPosition(0);
  }

  TIXBufferedReadStream in(Stream, 8192, IXGetGlobalSettings()->UseRelativeStreams());
  auto d = std::make_unique<TIXRawDecoder>();
  TIXRawDecoder& D = *d;
  D.Stream = &in;
  try {
    in.SetPosition(0);
    const std::int64_t t = IXFindTIFFHeader(&in);
    if (t >= 0) {
      in.SetPosition(t);
      if (IXLoadRAWEXIF(&in, &Params)) {
        const double f = Params.EXIF_ResolutionUnit() == 3 ? 2.54 : 1;
        const TIXImageGlobalSettings* g = IXGetGlobalSettings();
        Params.SetDpiX(IXTruncOr(Params.EXIF_XResolution() * f, g->DefaultDPIX()));
        Params.SetDpiY(IXTruncOr(Params.EXIF_YResolution() * f, g->DefaultDPIY()));
      }
    } else {
      in.SetPosition(0);
      crw_read_metadata(&in, Params);
    }
  } catch (const std::exception&) {
    // Damaged metadata (or a damaged embedded JPEG) leaves what was read; the camera test decides.
  }

  in.SetPosition(0);
  reset_decoder_state(D);
  D.Gamma = float(Params.RAW_Gamma());
  D.Bright = float(Params.RAW_Bright());
  D.RedScale = float(Params.RAW_RedScale());
  D.BlueScale = float(Params.RAW_BlueScale());
  D.FourColorRGB = Params.RAW_FourColorRGB();
  D.UseAutoWB = Params.RAW_UseAutoWB();
  D.UseCameraWB = Params.RAW_UseCameraWB();
  D.Rotated45 = false;
  D.Progress = Progress;
  const bool matchThumbnail = Params.RAW_AutoAdjustColors() && has_image(Params.EXIF_Bitmap());
  if (matchThumbnail) D.Bright = 0.5f;

  int known = 1;
  bool ran_out = false;
  try {
    in.SetPosition(0);
    known = identify_camera(D);
  } catch (const EStreamError&) {
    known = 1;
    ran_out = true;
  }
  if (known != 0) {
    // A file whose headers end early is cut short; any other names no camera of the table.
    if (!ran_out) IXFailReason(Progress, "not a camera RAW file of a camera the reader knows");
    aborting = true;
    return;
  }

  Params.SetRAW_Camera(D.Make + " " + D.Model + " " + D.Model2);
  Params.SetDpiX(IXGetGlobalSettings()->DefaultDPIX());
  Params.SetDpiY(IXGetGlobalSettings()->DefaultDPIY());
  Params.FreeColorMap();
  Params.SetWidth(D.Width - 2);
  Params.SetHeight(D.Height - 2);
  Params.SetOriginalWidth(D.Width - 2);
  Params.SetOriginalHeight(D.Height - 2);

  if (!Preview) {
    D.Shrink = Params.RAW_HalfSize() && D.Filters != 0 ? 1 : 0;
    D.ImageHeight = (D.Height + D.Shrink) >> D.Shrink;
    D.ImageWidth = (D.Width + D.Shrink) >> D.Shrink;
    // The stored rows are read whole, so their width must fit the file as well.
    if (!IXPlausibleImageSize(D.Width, D.Height, D.FileSize, D.Loader->PositionsPerByte) ||
        !IXPlausibleImageSize(D.RawWidth, D.Height, D.FileSize, std::max(1.0, D.Loader->PositionsPerByte))) {
      IXFailRead(aborting, Bitmap, false);
      return;
    }
    try {
      D.Image.resize(std::size_t(D.ImageHeight) * std::size_t(D.ImageWidth) * 4);
    } catch (const std::bad_alloc&) {
      IXFailRead(aborting, Bitmap, false);
      return;
    }
    try {
      D.Loader->Run(D);
    } catch (const EStreamError&) {
      // The data end before the sensor is whole.
      IXFailRead(aborting, Bitmap, false);
      return;
    }
    D.Height = D.ImageHeight;
    D.Width = D.ImageWidth;
    if (D.IsFoveon) foveon_interpolate(D);
    else apply_white_balance(D);
    report(D, 70);
    if (D.Shrink) D.Filters = 0;
    D.Trim = 0;
    if (D.Filters != 0) {
      D.Trim = 1;
      interpolate_bilinear(D);
    }
    build_rgb_and_histogram(D);
    report(D, 85);
    Params.SetImageCount(1);
    Params.SetSamplesPerPixel(3);
    if (Params.IsNativePixelFormat) {
      Params.SetBitsPerSample(16);
      write_ppm16(D, Bitmap);
    } else {
      Params.SetBitsPerSample(8);
      write_ppm(D, Bitmap);
    }
    decltype(D.Image)().swap(D.Image);
    report(D, 90);
    if (D.Rotated45) {
      if (Bitmap->PixelFormat() == ix48RGB) unrotate_diagonal48(Bitmap);
      else unrotate_diagonal24(Bitmap);
    }
  }
  if (matchThumbnail) IXMatchHistogramToReference(Params.EXIF_Bitmap(), Bitmap);
  report(D, 100);
}

bool IXRAWProbe(TStream* Stream) {
  const std::int64_t at = Stream->Position();
  struct TRestore {
    TStream* S;
    std::int64_t At;
    ~TRestore() {
      try {
        S->SetPosition(At);
      } catch (...) {
      }
    }
  } restore{Stream, at};
  auto d = std::make_unique<TIXRawDecoder>();
  d->Stream = Stream;
  reset_decoder_state(*d);
  return identify_camera(*d) == 0;
}
