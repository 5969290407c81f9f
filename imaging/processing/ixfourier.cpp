// The Fourier transform of images: the planes, FFTW's split-complex transform in
// single precision, the radix-2 reference it is held to, spectrum edits and
// the processing object's four entries.
#include "imaging/processing/ixfourier.h"

#include <fftw3.h>
#include <stdlib.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixmask.h"
#include "imaging/container/ixsettings.h"
#include "imaging/processing/imageproc.h"
#include "imaging/processing/ixresample.h"
#include "imaging/processing/ixrowcopy.h"

namespace {
// FFTW's planner keeps global state; its plans may run side by side, but making
// and destroying them must not.
std::mutex gPlannerLock;

// Ties each plan to gPlannerLock at destruction. The lock is not recursive, so a live TPlan must
// not go out of scope while the same thread holds it.
struct TPlanDeleter {
  void operator()(fftwf_plan_s* p) const {
    const std::lock_guard<std::mutex> lock(gPlannerLock);
    fftwf_destroy_plan(p);
  }
};
using TPlan = std::unique_ptr<fftwf_plan_s, TPlanDeleter>;

// Count 1-D transforms of N points in place over split arrays: points Stride
// apart, transforms Next apart. FFTW's split transforms are forward only; the
// inverse swaps real and imaginary parts.
TPlan MakePass(float* Re, float* Im, int N, int Stride, int Count, int Next, bool Inverse) {
  // The inverse transform equals the forward one with the parts swapped on the way in and again on
  // the way out. As the plan works in place, one swap of the pointers does both, and the results
  // land in the caller's own Re and Im.
  if (Inverse) std::swap(Re, Im);
  // Each triple is size, input stride and output stride, counted in floats; the strides agree
  // because input and output are the same arrays.
  fftwf_iodim dim{N, Stride, Stride};
  fftwf_iodim many{Count, Next, Next};
  const std::lock_guard<std::mutex> lock(gPlannerLock);
  // FFTW_ESTIMATE: no measuring and no wisdom, so every run makes the same plan
  // and the input is not touched while planning.
  TPlan p(fftwf_plan_guru_split_dft(1, &dim, 1, &many, Re, Im, Re, Im, FFTW_ESTIMATE));
  // unique_ptr skips its deleter for a null plan, so this throw does not try to take gPlannerLock
  // again while it is held here.
  if (!p) throw std::bad_alloc();
  return p;
}

struct TFftwFree {
  void operator()(float* p) const { fftwf_free(p); }
};
using TFftwBuffer = std::unique_ptr<float, TFftwFree>;
// Count is in floats and the memory comes back uninitialised. Going through fftwf_malloc gives the
// alignment FFTW wants for its vector code.
TFftwBuffer FftwBuffer(std::size_t Count) {
  TFftwBuffer b(static_cast<float*>(fftwf_malloc(sizeof(float) * Count)));
  if (!b) throw std::bad_alloc();
  return b;
}
}  // namespace

TIXCOMPLEX_IMAGE::TIXCOMPLEX_IMAGE(int N) : fN(N) {
  // Planes of a large image are tens of megabytes written once from start to end:
  // on huge pages the first touch costs a fault per 2 MB instead of per 4 kB. The
  // alignment also serves the vector units of the transform library.
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  const std::size_t bytes = sizeof(float) * Count();
  // With rows of 2N floats, N = 512 needs 512 x 1024 x 4 = 2097152 bytes and just reaches kHuge,
  // while N = 256 needs 524288 and gets the 64-byte alignment.
  const std::size_t align = bytes >= kHuge ? kHuge : 64;
  void* p = nullptr;
  // The size is rounded up to whole multiples of align, so the last huge page belongs to this
  // block alone. The memory is not zeroed: whoever makes a plane must fill all of it.
  if (::posix_memalign(&p, align, (bytes + align - 1) / align * align) != 0) throw std::bad_alloc();
  // This is a hint whose result can be ignored: if the kernel declines, the block simply stays on
  // ordinary pages.
  if (align == kHuge) ::madvise(p, bytes, MADV_HUGEPAGE);
  fData.reset(static_cast<float*>(p));
}

// Memory from posix_memalign must go back through free, not delete[].
void TIXCOMPLEX_IMAGE::TFree::operator()(float* p) const { std::free(p); }

// ---- sizes and tables ----------------------------------------------------------------

void TIXFtImage::CalcSuitableSourceSize(int OrigWidth, int OrigHeight, int& NewWidth, int& NewHeight) {
  if (OrigWidth <= 0 || OrigHeight <= 0) {
    NewWidth = NewHeight = 0;
    return;
  }
  // The longer side shrinks to a third but not below 128, and the other follows by the aspect
  // ratio. 3000 x 2000 gives 1000 x 666; 300 x 200 gives 128 x 85, since a third would be 100. The
  // product is taken in 64 bits so that large sides do not overflow.
  if (OrigHeight < OrigWidth) {
    NewWidth = std::max(OrigWidth / 3, 128);
    NewHeight = int(std::int64_t(OrigHeight) * NewWidth / OrigWidth);
  } else {
    NewHeight = std::max(OrigHeight / 3, 128);
    NewWidth = int(std::int64_t(OrigWidth) * NewHeight / OrigHeight);
  }
}

// Finds the smallest power of two that holds the longer side: 1000 x 600 gives 1024, and 1024
// stays 1024. The loop ends at 2^30 at the latest, because one more shift would overflow int.
void TIXFtImage::CalcFFTImageSize(int ImageWidth, int ImageHeight, int& FFTImageWidthHeight) {
  const int side = std::max(ImageWidth, ImageHeight);
  int n = 1;
  while (n < side && n <= (1 << 29)) n <<= 1;
  FFTImageWidthHeight = n;
}

// N must be a power of two, or the bit reversal is no permutation. Besides the tables this sets
// scalef, which both transforms use, and FFTN, which the spectrum methods take as the side of the
// planes.
void TIXFtImage::BuildTables(int N) {
  if (N == FFTN && numpts == N) return;
  numpts = N;
  // The quotient of logarithms may fall just under the whole number, so it is rounded, not cut: N
  // = 1024 must give 10.
  nn = int(std::trunc(std::log(double(N)) / std::log(2.0) + 0.5));
  scalef = 1 / std::sqrt(double(N));
  sintabpt.assign(std::size_t(N), 0);
  bittabpt.assign(std::size_t(N), 0);
  powers.assign(std::size_t(nn) + 1, 0);
  for (int i = 0; i <= nn; ++i) powers[std::size_t(i)] = 1 << i;
  for (int i = 0; i < N; ++i) {
    sintabpt[std::size_t(i)] = std::sin(2 * M_PI * i / N);
    int r = 0;
    // Mirrors the nn low bits of i: with N = 8, i = 3 (011) becomes 6 (110).
    for (int b = 0; b < nn; ++b)
      if (i & powers[std::size_t(b)]) r |= powers[std::size_t(nn - 1 - b)];
    bittabpt[std::size_t(i)] = r;
  }
  // Set last: if an assign above throws on the way to a new size, FFTN still differs from N and
  // the next call for N builds the tables again.
  FFTN = N;
}

// ---- transforms ----------------------------------------------------------------------

void TIXFtImage::Radix2(float* Re, float* Im) {
  // Transforms one line of numpts points in place with the tables of BuildTables. The member
  // direction is the sign of the exponent, -1 forward and 1 inverse, and has to be set before the
  // call.
  const int n = numpts;
  // Decimation in frequency: natural order in, bit-reversed order out.
  for (int span = n / 2, step = 1; span >= 1; span >>= 1, step <<= 1) {
    for (int j = 0; j < span; ++j) {
      // Since span x step stays n / 2, a stays below n / 2 and the sine lookup needs no wrap.
      const int a = j * step;  // the twiddle factor's angle in steps of 2 pi / N
      // With N = 8 and a = 1 this reads entry 3, sin(135°) = 0.7071 = cos(45°). Below 4 points n /
      // 4 would be 0 and give no quarter turn, but there the only angle is 0, hence the constants
      // 1 and 0.
      const double c = n >= 4 ? sintabpt[std::size_t((a + n / 4) % n)] : 1.0;  // cos by a quarter turn
      const double s = direction * (n >= 4 ? sintabpt[std::size_t(a)] : 0.0);
      for (int k = j; k < n; k += 2 * span) {
        const int m = k + span;
        // The differences must be taken before the sums overwrite Re[k] and Im[k].
        const double tr = double(Re[k]) - Re[m], ti = double(Im[k]) - Im[m];
        Re[k] += Re[m];
        Im[k] += Im[m];
        Re[m] = float(tr * c - ti * s);
        Im[m] = float(tr * s + ti * c);
      }
    }
  }
  // Bit reversal is its own inverse, so each pair is swapped once, from its smaller index;
  // swapping at both ends would undo it.
  for (int i = 0; i < n; ++i) {
    const int r = bittabpt[std::size_t(i)];
    if (r > i) {
      std::swap(Re[i], Re[r]);
      std::swap(Im[i], Im[r]);
    }
  }
  // Each pass scales by 1 / sqrt(N), so a 2-D transform scales by 1 / N, and forward followed by
  // inverse returns the original values without a further factor.
  const auto f = float(scalef);
  for (int i = 0; i < n; ++i) {
    Re[i] *= f;
    Im[i] *= f;
  }
}

void TIXFtImage::Progress(int per) {
  if (fOnProgress) fOnProgress(this, per);
}

// Rows first, then columns, all in place. A plane's row holds N real parts followed by N imaginary
// parts, which is why row + n is the imaginary half.
void TIXFtImage::TransformRadix2(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes) {
  const int n = Plane.N();
  direction = Direction;
  for (int y = 0; y < n; ++y) {
    float* row = Plane.Row(y);
    Radix2(row, row + n);
  }
  // Radix2 needs adjacent points, so each column is gathered here, real parts in the first n
  // entries and imaginary parts in the rest, and then scattered back.
  std::vector<float> column(std::size_t(2 * n));
  const double p = 100.0 / (double(n) * Planes);
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) {
      column[std::size_t(y)] = Plane.Row(y)[x];
      column[std::size_t(n + y)] = Plane.Row(y)[n + x];
    }
    Radix2(column.data(), column.data() + n);
    for (int y = 0; y < n; ++y) {
      Plane.Row(y)[x] = column[std::size_t(y)];
      Plane.Row(y)[n + x] = column[std::size_t(n + y)];
    }
    // Only the column pass moves the percentage. With three planes, one of them done, column 0
    // reports 33.
    Progress(int(std::trunc(p * x + p * PlanesDone * n)));
  }
}

// Gives the scaling and layout of TransformRadix2. Transform2D has to come first, as scalef is set
// by BuildTables.
void TIXFtImage::TransformFFTW(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes) {
  const int n = Plane.N();
  direction = Direction;
  const bool inverse = Direction > 0;
  float* data = Plane.Data();
  // All n rows in one plan: points 1 float apart, rows 2n floats apart, the imaginary half
  // starting n floats after the real one.
  const TPlan rows = MakePass(data, data + n, n, 1, n, 2 * n, inverse);
  fftwf_execute(rows.get());
  const double p = 100.0 / (double(n) * Planes);
  Progress(int(std::trunc(p * PlanesDone * n)));
  // Columns 2N floats apart defeat the cache; they are transformed in bands
  // copied to a compact buffer, and the copies apply both passes' scaling.
  const int band = std::min(n, 32);
  const TFftwBuffer re = FftwBuffer(std::size_t(n) * std::size_t(band));
  const TFftwBuffer im = FftwBuffer(std::size_t(n) * std::size_t(band));
  // Point y of the band's column b lies at y x band + b, hence a stride of band and neighbouring
  // columns 1 apart. The plan is bound to these two buffers and is reused for every band.
  const TPlan columns = MakePass(re.get(), im.get(), n, band, band, 1, inverse);
  const auto f = float(scalef);
  for (int x0 = 0; x0 < n; x0 += band) {
    for (int y = 0; y < n; ++y) {
      const float* row = Plane.Row(y) + x0;
      float* r = re.get() + std::size_t(y) * std::size_t(band);
      float* i = im.get() + std::size_t(y) * std::size_t(band);
      for (int b = 0; b < band; ++b) {
        // The row pass left its output unscaled. One factor here and one on the way back make f x
        // f = 1 / N, as two scaled passes would.
        r[b] = row[b] * f;
        i[b] = row[n + b] * f;
      }
    }
    fftwf_execute(columns.get());
    for (int y = 0; y < n; ++y) {
      float* row = Plane.Row(y) + x0;
      const float* r = re.get() + std::size_t(y) * std::size_t(band);
      const float* i = im.get() + std::size_t(y) * std::size_t(band);
      for (int b = 0; b < band; ++b) {
        row[b] = r[b] * f;
        row[n + b] = i[b] * f;
      }
    }
    // Reports the last column of the band, so the percentages follow the same formula as in
    // TransformRadix2.
    Progress(int(std::trunc(p * (x0 + band - 1) + p * PlanesDone * n)));
  }
}

void TIXFtImage::Transform2D(TIXCOMPLEX_IMAGE& Plane, float Direction, int PlanesDone, int Planes) {
  // Needed on both paths: FFTW brings its own twiddle factors but still relies on scalef. For an
  // unchanged size the call returns at once.
  BuildTables(Plane.N());
  if (UseRadix2) TransformRadix2(Plane, Direction, PlanesDone, Planes);
  else TransformFFTW(Plane, Direction, PlanesDone, Planes);
}

// ---- building and reading the planes ---------------------------------------------------

int TIXFtImage::PlaneCount() const { return (fftr ? 1 : 0) + (fftg ? 1 : 0) + (fftb ? 1 : 0) + (fftgray ? 1 : 0); }

void TIXFtImage::Assign(TIXFtImage* Source) {
  if (!Source || Source == this) return;
  // Clearing both sizes forces a rebuild of the tables and leaves FFTN at 0 if the source has
  // never built any.
  FFTN = numpts = 0;
  if (Source->FFTN > 0) BuildTables(Source->FFTN);
  NORMALIZE = Source->NORMALIZE;
  fOX = Source->fOX;
  fOY = Source->fOY;
  fOrigBitmapWidth = Source->fOrigBitmapWidth;
  fOrigBitmapHeight = Source->fOrigBitmapHeight;
  fOnProgress = Source->fOnProgress;
  fImageType = Source->fImageType;
  UseRadix2 = Source->UseRadix2;
  // Copies are deep, so later edits of either spectrum do not reach the other. A plane the source
  // lacks becomes null here too, dropping one held before.
  auto copy = [](const PIXCOMPLEX_IMAGE& From) {
    if (!From) return PIXCOMPLEX_IMAGE();
    auto p = std::make_unique<TIXCOMPLEX_IMAGE>(From->N());
    std::memcpy(p->Data(), From->Data(), sizeof(float) * From->Count());
    return p;
  };
  fftr = copy(Source->fftr);
  fftg = copy(Source->fftg);
  fftb = copy(Source->fftb);
  fftgray = copy(Source->fftgray);
}

// Channel 0 .. 2: blue, green, red of the ix24RGB source; 3: its gray level. The
// source lies at (fOX, fOY) of the plane's black square.
void TIXFtImage::BuildPlane(PIXCOMPLEX_IMAGE& Plane, TIXBitmap* Source, int N, int Channel, int PlanesDone,
                            int Planes) {
  BuildTables(N);
  Plane = std::make_unique<TIXCOMPLEX_IMAGE>(N);
  const TIXImageGlobalSettings* s = IXGetGlobalSettings();
  // The three weights are percentages, hence the division by 100 in value().
  const int cr = s->RedToGrayCoef(), cg = s->GreenToGrayCoef(), cb = s->BlueToGrayCoef();
  auto value = [&](const TRGB& p) {
    switch (Channel) {
      case 0: return int(p.b);
      case 1: return int(p.g);
      case 2: return int(p.r);
      default: return (p.r * cr + p.g * cg + p.b * cb) / 100;
    }
  };
  // BuildFT has set these to the size of Source, and the loops below trust them as its bounds.
  const int w = fOrigBitmapWidth, h = fOrigBitmapHeight;
  int largest = 1;  // the black padding counts too, and keeps the divisor from 0
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const TRGB*>(Source->GetScanLine(y));
    for (int x = 0; x < w; ++x) largest = std::max(largest, value(row[x]));
  }
  // With a largest value of 200, a pixel of 50 enters as 0.25. Each plane has its own divisor, so
  // the balance between channels is not kept in the spectrum.
  const float divisor = NORMALIZE ? float(largest) : 1.0f;
  for (int y = 0; y < N; ++y) {
    float* re = Plane->Row(y);
    // The plane starts uninitialised. Zeroing whole rows gives the black border and the zero
    // imaginary parts of a real image.
    std::fill(re, re + 2 * N, 0.0f);
    if (y < fOY || y >= fOY + h) continue;
    const auto* src = reinterpret_cast<const TRGB*>(Source->GetScanLine(y - fOY));
    for (int x = 0; x < w; ++x) {
      // The alternating sign moves the zero frequency to the middle of the square.
      const float v = float(value(src[x])) / divisor;
      // The sign depends on the position in the square, not in the source, so fOX and y, which
      // already includes fOY, must both count.
      re[fOX + x] = ((fOX + x + y) & 1) ? -v : v;
    }
  }
  Transform2D(*Plane, -1, PlanesDone, Planes);
}

void TIXFtImage::BuildFT(TIXBitmap* fOrigBitmap, TIXFtImageType ImageType) {
  fImageType = ImageType;
  // Old planes go first, so the early returns below leave none, and GetFTImage and BuildBitmap
  // then do nothing.
  fftr.reset();
  fftg.reset();
  fftb.reset();
  fftgray.reset();
  if (!fOrigBitmap || fOrigBitmap->IsEmpty()) {
    fOrigBitmapWidth = fOrigBitmapHeight = 0;
    return;
  }
  fOrigBitmapWidth = fOrigBitmap->Width();
  fOrigBitmapHeight = fOrigBitmap->Height();
  int n;
  CalcFFTImageSize(fOrigBitmapWidth, fOrigBitmapHeight, n);
  // Centres the image in the square: 1000 x 600 in 1024 lies at (12, 212). BuildBitmap cuts the
  // result out at the same place.
  fOX = (n - fOrigBitmapWidth) / 2;
  fOY = (n - fOrigBitmapHeight) / 2;
  if (ImageType != ixitRGB && ImageType != ixitGrayscale) return;
  // The channels are read from ix24RGB rows.
  std::unique_ptr<TIXBitmap> converted;
  TIXBitmap* source = IXAs24RGB(fOrigBitmap, converted);
  NORMALIZE = true;
  if (ImageType == ixitRGB) {
    // The last three arguments are the channel, the planes already done and the total; the latter
    // two let progress run once from 0 to 100 over all three planes.
    BuildPlane(fftr, source, n, 2, 0, 3);
    BuildPlane(fftg, source, n, 1, 1, 3);
    BuildPlane(fftb, source, n, 0, 2, 3);
  } else {
    BuildPlane(fftgray, source, n, 3, 0, 1);
  }
  NORMALIZE = false;
}

void TIXFtImage::GetFTImage(TIXBitmap* Bitmap) {
  if (!Bitmap || PlaneCount() == 0) return;
  // A plane exists only after BuildTables ran for its size, so FFTN is its side here.
  const int n = FFTN;
  if (!Bitmap->Allocate(n, n, ix24RGB)) return;
  // Channel offsets in a TRGB: blue 0, green 1, red 2; -1 writes all three.
  const std::pair<TIXCOMPLEX_IMAGE*, int> planes[] = {
      {fftr.get(), 2}, {fftg.get(), 1}, {fftb.get(), 0}, {fftgray.get(), -1}};
  // Holds the logarithms of one plane, because the stretch to 0 .. 255 needs the extremes before
  // the first byte can be written.
  std::vector<float> v(std::size_t(n) * std::size_t(n));
  for (const auto& [plane, channel] : planes) {
    if (!plane) continue;
    double smallest = 1e20, largest = -1e20;
    for (int y = 0; y < n; ++y) {
      const float* re = plane->Row(y);
      const float* im = re + n;
      for (int x = 0; x < n; ++x) {
        const float m = std::sqrt(re[x] * re[x] + im[x] * im[x]);
        // The logarithm keeps the strong centre from blacking out the rest. A coefficient of 0 has
        // no logarithm and takes 0, which lies above the negative values of magnitudes below 1.
        const float l = m > 0 ? std::log(std::sqrt(m)) : 0.0f;
        v[std::size_t(y) * std::size_t(n) + std::size_t(x)] = l;
        smallest = std::min(smallest, double(l));
        largest = std::max(largest, double(l));
      }
    }
    if (std::fabs(smallest) < 0.00001) smallest = 0;
    // With logarithms from -2 to 3 the scale is 51, and a value of 0 is drawn as 102. A plane of
    // equal values gets scale 0 and comes out black instead of dividing by zero.
    const double scale = largest != smallest ? 255 / (largest - smallest) : 0;
    for (int y = 0; y < n; ++y) {
      std::uint8_t* d = Bitmap->GetScanLine(y);
      for (int x = 0; x < n; ++x) {
        const auto b = std::uint8_t(
            IXClampByte(int(std::trunc((v[std::size_t(y) * std::size_t(n) + std::size_t(x)] - smallest) * scale))));
        if (channel < 0) d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = b;
        else d[x * 3 + channel] = b;
      }
    }
  }
}

void TIXFtImage::BuildBitmap(TIXBitmap* Bitmap) {
  if (!Bitmap || PlaneCount() == 0 || fOrigBitmapWidth <= 0 || fOrigBitmapHeight <= 0) return;
  if (!Bitmap->Allocate(fOrigBitmapWidth, fOrigBitmapHeight, ix24RGB)) return;
  const int n = FFTN;
  const std::pair<TIXCOMPLEX_IMAGE*, int> planes[] = {
      {fftr.get(), 2}, {fftg.get(), 1}, {fftb.get(), 0}, {fftgray.get(), -1}};
  const int count = PlaneCount();
  int done = 0;
  TIXCOMPLEX_IMAGE work(n);  // one for every plane: fresh memory is slow to touch
  for (const auto& [plane, channel] : planes) {
    if (!plane) continue;
    // Transform2D overwrites its plane, so it runs on a copy; the stored spectrum stays available
    // for further edits and calls.
    std::memcpy(work.Data(), plane->Data(), sizeof(float) * plane->Count());
    Transform2D(work, 1, done++, count);
    // The magnitude of the real part also undoes the alternating sign of BuildFT.
    float smallest = INFINITY, largest = -INFINITY;
    for (int y = 0; y < n; ++y) {
      float* re = work.Row(y);
      for (int x = 0; x < n; ++x) {
        // Only the real part is used. An edit that treats opposite frequencies unequally leaves an
        // imaginary part, which is dropped here.
        re[x] = std::fabs(re[x]);
        smallest = std::min(smallest, re[x]);
        largest = std::max(largest, re[x]);
      }
    }
    // The extremes come from the whole square, border included, and each plane is stretched on its
    // own, so the original brightness does not return exactly. From a range of 0 to 1, a value of
    // 0.25 becomes 63.
    const double scale = largest != smallest ? 255.0 / (double(largest) - smallest) : 0;
    for (int y = 0; y < fOrigBitmapHeight; ++y) {
      const float* re = work.Row(fOY + y) + fOX;
      std::uint8_t* d = Bitmap->GetScanLine(y);
      for (int x = 0; x < fOrigBitmapWidth; ++x) {
        const auto b = std::uint8_t(IXClampByte(int(std::trunc((double(re[x]) - smallest) * scale))));
        if (channel < 0) d[x * 3] = d[x * 3 + 1] = d[x * 3 + 2] = b;
        else d[x * 3 + channel] = b;
      }
    }
  }
}

// ---- spectrum edits --------------------------------------------------------------------

TIXComplexColor TIXFtImage::GetComplexImage(int x, int y) {
  // The result points into the planes, so writing through it edits the spectrum. The pointers die
  // with the planes, for instance at the next BuildFT or Assign. Outside the square, and for
  // planes not built, the fields keep their defaults.
  TIXComplexColor c;
  if (x < 0 || y < 0 || x >= FFTN || y >= FFTN) return c;
  auto at = [&](const PIXCOMPLEX_IMAGE& p, PIXsingle& re, PIXsingle& im) {
    if (!p) return;
    re = p->Row(y) + x;
    im = p->Row(y) + FFTN + x;
  };
  at(fftr, c.real_Red, c.imag_Red);
  at(fftg, c.real_Green, c.imag_Green);
  at(fftb, c.real_Blue, c.imag_Blue);
  at(fftgray, c.real_gray, c.imag_gray);
  return c;
}

// Set(x, y) returns the new value of (x, y) in every plane, or false to keep it.
template <class F>
void TIXFtImage::ForEachCoefficient(F&& Set) {
  TIXCOMPLEX_IMAGE* planes[] = {fftr.get(), fftg.get(), fftb.get(), fftgray.get()};
  const int n = FFTN;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Reset for each coefficient: HiPass and LoPass never assign them and rely on the zeros to
      // clear.
      float re = 0, im = 0;
      if (!Set(x, y, re, im)) continue;
      for (TIXCOMPLEX_IMAGE* p : planes)
        if (p) {
          p->Row(y)[x] = re;
          p->Row(y)[n + x] = im;
        }
    }
}

void TIXFtImage::HiPass(int radius) {
  // The zero frequency lies at (FFTN / 2, FFTN / 2) because of the alternating sign in BuildPlane.
  // Distances are truncated, so radius 5 clears everything nearer than 6, radius 0 just the
  // centre, and a negative radius nothing.
  const int c = FFTN / 2;
  ForEachCoefficient([&](int x, int y, float&, float&) {
    return int(std::trunc(std::sqrt(double(x - c) * (x - c) + double(y - c) * (y - c)))) <= radius;
  });
}

void TIXFtImage::LoPass(int radius) {
  // The exact complement of HiPass: for the same radius, each coefficient is cleared by one of the
  // two and kept by the other.
  const int c = FFTN / 2;
  ForEachCoefficient([&](int x, int y, float&, float&) {
    return int(std::trunc(std::sqrt(double(x - c) * (x - c) + double(y - c) * (y - c)))) > radius;
  });
}

void TIXFtImage::ClearZone(int x1, int y1, int x2, int y2, float vreal, float vimag) {
  // Both corners are inclusive, and a zone with x1 > x2 or y1 > y2 changes nothing. Values set for
  // a coefficient outside the zone are ignored, as the lambda returns false.
  ForEachCoefficient([&](int x, int y, float& re, float& im) {
    re = vreal;
    im = vimag;
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
  });
}

void TIXFtImage::ClearZone(TIXMask* mask, float vreal, float vimag) {
  if (!mask || mask->IsEmpty()) return;
  ForEachCoefficient([&](int x, int y, float& re, float& im) {
    re = vreal;
    im = vimag;
    // The mask is read in spectrum coordinates. Testing its bounding box first limits GetPixel to
    // points inside it.
    return x >= mask->X1() && x <= mask->X2() && y >= mask->Y1() && y <= mask->Y2() && mask->GetPixel(x, y) > 0;
  });
}

// ---- the processing object's entries -----------------------------------------------------

std::unique_ptr<TIXFtImage> TImageProc::FTCreateImage(TIXFtImageType ImageType, int NewWidth, int NewHeight) {
  if (!PrepareBitmap(IXPixelFormats({ix24RGB})) || fIXBitmap->IsEmpty()) return nullptr;
  const std::int64_t w = fIXBitmap->Width(), h = fIXBitmap->Height();
  // A side of 0 or less follows the other by the aspect ratio; both keep the size.
  if (NewWidth <= 0 && NewHeight <= 0) {
    NewWidth = int(w);
    NewHeight = int(h);
  } else if (NewWidth <= 0) {
    // For an 800 x 600 image and a height of 300 this gives 400. The product is 64-bit, and the
    // minimum of 1 keeps thin images from losing a side.
    NewWidth = int(std::max<std::int64_t>(1, w * NewHeight / h));
  } else if (NewHeight <= 0) {
    NewHeight = int(std::max<std::int64_t>(1, h * NewWidth / w));
  }
  auto ft = std::make_unique<TIXFtImage>();
  // Must be set before BuildFT, which reports while it transforms.
  ft->fOnProgress = fOnProgress;
  if (NewWidth == w && NewHeight == h) {
    ft->BuildFT(fIXBitmap, ImageType);
  } else {
    TIXBitmap stretched(NewWidth, NewHeight, ix24RGB);
    if (stretched.IsEmpty()) throw std::bad_alloc();
    IXStretchNearest(fIXBitmap, &stretched);
    // The object records the stretched size, so BuildBitmap later returns an image of NewWidth x
    // NewHeight. The stretched bitmap itself is no longer needed after this call.
    ft->BuildFT(&stretched, ImageType);
  }
  NotifyWorkFinished();
  return ft;
}

void TImageProc::FTConvertFrom(TIXFtImage* ft) {
  if (!ft || !PrepareBitmap(0)) return;
  // Built apart from the current image, so a transform without planes leaves that image as it was.
  TIXBitmap result;
  ft->BuildBitmap(&result);
  if (result.IsEmpty()) return;
  fIXBitmap->Assign(&result);
  Update();
  NotifyWorkFinished();
}

void TImageProc::FTDisplayFrom(TIXFtImage* ft) {
  if (!ft || !PrepareBitmap(0)) return;
  TIXBitmap result;
  // The image is replaced by the square picture of the spectrum, FFTN pixels a side, whatever its
  // size was before.
  ft->GetFTImage(&result);
  if (result.IsEmpty()) return;
  fIXBitmap->Assign(&result);
  Update();
  NotifyWorkFinished();
}

void TImageProc::FTClearZone(int tx1, int ty1, int tx2, int ty2, bool GrayScale) {
  int x1, y1, x2, y2;
  TIXBitmap* bmp;
  TIXMask* mask;
  if (!BeginImageProcessing(IXPixelFormats({ix24RGB}), x1, y1, x2, y2, "FTClearZone", bmp, mask)) return;
  // An empty bitmap skips the work but still reaches EndImageProcessing, which has to follow each
  // successful BeginImageProcessing.
  if (!bmp->IsEmpty()) {
    TIXFtImage ft;
    ft.fOnProgress = fOnProgress;
    ft.BuildFT(bmp, GrayScale ? ixitGrayscale : ixitRGB);
    // The coordinates refer to a spectrum of the reduced image, as a caller shows it.
    int rw, rh, reduced;
    TIXFtImage::CalcSuitableSourceSize(bmp->Width(), bmp->Height(), rw, rh);
    TIXFtImage::CalcFFTImageSize(rw, rh, reduced);
    // For a 3000 x 2000 image the reduced size is 1000 x 666 with a spectrum of 1024, the full one
    // is 4096, so s = 4 and a coordinate of 10 becomes 40.
    const double s = double(ft.FFTN) / reduced;
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    auto at = [s](int t) { return int(std::clamp(std::trunc(t * s), -2147483648.0, 2147483647.0)); };
    ft.ClearZone(at(tx1), at(ty1), at(tx2), at(ty2), 0, 0);
    // BuildFT took the size from this same bitmap, so the result has the dimensions it had before.
    ft.BuildBitmap(bmp);
  }
  EndImageProcessing(bmp, mask);
  NotifyWorkFinished();
}
