#include "imaging/io/ioregistry.h"

#include <mutex>
#include <vector>

#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/iocolor.h"
#include "platform/text.h"

namespace {

/// The registry: owned entries, in registration order, mirrored into the global
/// settings' FileFormats list for code that reads it there.
struct TRegistry {
  std::vector<std::unique_ptr<TIXFileFormatInfo>> owned;
  std::vector<TIXFileFormatInfo*> list;
  bool built = false;
};

TRegistry& Reg() {
  static TRegistry r;
  return r;
}

std::recursive_mutex& RegLock() {
  static std::recursive_mutex m;
  return m;
}

void Publish() {
  IXGetGlobalSettings()->SetFileFormats(Reg().built ? &Reg().list : nullptr);
}

/// Builds the registry on first use, so that lookups work before the library's start-up ran.
TRegistry& Registry() {
  std::lock_guard<std::recursive_mutex> g(RegLock());
  if (!Reg().built) IXIOUnitInitialize();
  return Reg();
}

/// The extensions of an entry: the pieces of Extensions up to the first empty one.
std::vector<std::string> SplitExtensions(const std::string& Extensions) {
  std::vector<std::string> r;
  std::size_t start = 0;
  while (start <= Extensions.size()) {
    std::size_t semi = Extensions.find(';', start);
    std::string piece = Extensions.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (piece.empty()) break;
    r.push_back(piece);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return r;
}

constexpr TPreviewParams pp(TPreviewParam p) { return TPreviewParams(1u << p); }

const char* const kVideoExtensions = "*.avi;*.mpe;*.mpg;*.mpeg;*.wmv;";

}  // namespace

void BuiltInFormatRead(TStream*, TIXBitmap*, TIOParamBlock&, TProgressRec&, bool) {}
void BuiltInFormatWrite(TStream*, TIXBitmap*, TIOParamBlock&, TProgressRec&) {}
bool BuiltInFormatTry(TStream*, std::int32_t) { return false; }

void IXRegisterFileFormat(std::unique_ptr<TIXFileFormatInfo> Info) {
  if (!Info) return;
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TRegistry& r = Reg();
  r.list.push_back(Info.get());
  r.owned.push_back(std::move(Info));
}

void UnregisterFileFormat(std::int32_t FileType) {
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TRegistry& r = Registry();
  for (std::size_t i = 0; i < r.owned.size(); ++i) {
    if (r.owned[i]->FileType == FileType) {
      r.list.erase(r.list.begin() + std::ptrdiff_t(i));
      r.owned.erase(r.owned.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

void RegisterBuiltInFileFormats() {
  struct Row {
    std::int32_t type;
    const char* name;
    const char* exts;
    bool read, write;
    TPreviewParams page;
  };
  // Registration order decides every lookup: the first matching entry wins.
  static const Row rows[] = {
      {ftTIFF, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", true, true, pp(ppTIFF)},
      {ftGIF, "CompuServe Bitmap", "GIF", true, true, pp(ppGIF)},
      {ftJPEG, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", true, true, pp(ppJPEG)},
      {ftPCX, "PaintBrush", "PCX", true, true, pp(ppPCX)},
      {ftBMP, "Windows Bitmap", "BMP;DIB;RLE", true, true, pp(ppBMP)},
      {ftBMPRAW, "Raw Bitmap", "", true, true, 0},
      {ftICO, "Windows Icon", "ICO", true, true, 0},
      {ftCUR, "Windows Cursor", "CUR", true, false, 0},
      {ftPNG, "Portable Network Graphics", "PNG", true, true, pp(ppPNG)},
      {ftDICOM, "DICOM Bitmap", "DCM;DIC;DICOM;V2", true, false, 0},
      {ftWMF, "Windows Metafile", "WMF", true, false, 0},
      {ftEMF, "Enhanced Windows Metafile", "EMF", true, false, 0},
      {ftTGA, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", true, true, pp(ppTGA)},
      {ftPXM, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", true, true, 0},
      {ftWBMP, "Wireless Bitmap", "WBMP", true, true, 0},
      {ftJP2, "JPEG2000", "JP2", true, true, pp(ppJ2000)},
      {ftJ2K, "JPEG2000 Code Stream", "J2K;JPC;J2C", true, true, pp(ppJ2000)},
      {ftPS, "PostScript Level 2", "PS;EPS", false, true, 0},
      {ftPDF, "Adobe PDF", "PDF", false, true, 0},
      {ftDCX, "Multipage PCX", "DCX", true, true, 0},
      {ftRAW, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", true, false, 0},
      {ftPSD, "Photoshop PSD", "PSD", true, true, 0},
      {ftIXV, "Vectorial objects", "IXV", true, true, 0},
      {ftLYR, "Layers", "LYR", true, true, 0},
      {ftALL, "Layers and objects", "ALL", true, true, 0},
      {ftHDP, "Microsoft HD Photo", "WDP;HDP;JXR", true, true, 0},
  };
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TRegistry& r = Reg();
  r.owned.clear();
  r.list.clear();
  r.built = true;
  for (const Row& row : rows) {
    if (row.type == ftHDP && !IXWICAvailable()) continue;
    auto e = std::make_unique<TIXFileFormatInfo>();
    e->FileType = row.type;
    e->FullName = row.name;
    e->Extensions = row.exts;
    e->InternalFormat = true;
    e->DialogPage = row.page;
    e->ReadFunction = row.read ? &BuiltInFormatRead : nullptr;
    e->WriteFunction = row.write ? &BuiltInFormatWrite : nullptr;
    e->TryFunction = &BuiltInFormatTry;
    IXRegisterFileFormat(std::move(e));
  }
  Publish();
}

void FreeFileFormats() {
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TRegistry& r = Reg();
  r.list.clear();
  r.owned.clear();
  r.built = false;
  Publish();
}

int FileFormatsCount() { return int(Registry().list.size()); }

TIXFileFormatInfo* FileFormatAt(int Index) {
  TRegistry& r = Registry();
  return Index >= 0 && Index < int(r.list.size()) ? r.list[std::size_t(Index)] : nullptr;
}

TIXFileFormatInfo* FindFormatByType(std::int32_t FileType) {
  for (TIXFileFormatInfo* e : Registry().list)
    if (e->FileType == FileType) return e;
  return nullptr;
}

TIXFileFormatInfo* FindFormatByExtension(const std::string& Ext) {
  std::string e = plat::lower_ascii(Ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  if (e.empty()) return nullptr;
  for (TIXFileFormatInfo* f : Registry().list)
    for (const std::string& x : SplitExtensions(f->Extensions))
      if (plat::lower_ascii(x) == e) return f;
  return nullptr;
}

std::int32_t FileTypeOfExtension(const std::string& Ext) {
  const TIXFileFormatInfo* e = FindFormatByExtension(plat::lower_ascii(Ext));
  return e ? e->FileType : 0;
}

std::int32_t CountFormatExtensions(std::int32_t FileType) {
  const TIXFileFormatInfo* e = FindFormatByType(FileType);
  return e ? std::int32_t(SplitExtensions(e->Extensions).size()) : 0;
}

std::string GetFormatExtension(std::int32_t FileType, std::int32_t Index) {
  const TIXFileFormatInfo* e = FindFormatByType(FileType);
  if (!e || Index < 0) return "";
  std::vector<std::string> x = SplitExtensions(e->Extensions);
  return std::size_t(Index) < x.size() ? x[std::size_t(Index)] : "";
}

bool IsReadableFileExtension(const std::string& FileName, bool AcceptVideo) {
  std::string ext = IXExtractFileExtW(FileName, true);
  if (IXExtInList(ext, kVideoExtensions)) return AcceptVideo;
  const TIXFileFormatInfo* e = FindFormatByExtension(ext);
  return e != nullptr && e->ReadFunction != nullptr;
}

std::string BuildFormatFilter(bool ForRead, bool ForWrite, bool AddVideo) {
  std::string r;
  for (const TIXFileFormatInfo* e : Registry().list) {
    if (e->Extensions.empty()) continue;
    if (!((ForWrite && e->WriteFunction) || (ForRead && e->ReadFunction))) continue;
    for (const std::string& x : SplitExtensions(e->Extensions)) r += "*." + plat::lower_ascii(x) + ";";
  }
  if (AddVideo) r += ForRead ? kVideoExtensions : "*.avi;";
  if (!r.empty()) r.pop_back();
  return r;
}

void UpdateGIFFormatFunctions() {
  TIXFileFormatInfo* e = FindFormatByType(ftGIF);
  if (!e) return;
  TIXImageGlobalSettings* g = IXGetGlobalSettings();
  e->ReadFunction = g->DefGIF_LZWDECOMPFUNC() ? &BuiltInFormatRead : nullptr;
  e->WriteFunction = g->DefGIF_LZWCOMPFUNC() ? &BuiltInFormatWrite : nullptr;
}

void IXIOUnitInitialize() {
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TIXImageGlobalSettings* s = IXGetGlobalSettings();
  const TIXCodecs& c = IXCodecs();
  s->SetDefGIF_LZWDECOMPFUNC(c.GIFLZWDecompress);
  s->SetDefGIF_LZWCOMPFUNC(c.GIFLZWCompress);
  s->SetDefTIFF_LZWDECOMPFUNC(c.TIFFLZWDecompress);
  s->SetDefTIFF_LZWCOMPFUNC(c.TIFFLZWCompress);
  // Settings objects made from now on start with it too.
  IXSetBuiltInConvertColor(&IXDefaultConvertColor);
  if (!s->ConvertColorFunction()) s->SetConvertColorFunction(&IXDefaultConvertColor);
  RegisterBuiltInFileFormats();
}

void IXIOUnitFinalize() { FreeFileFormats(); }
