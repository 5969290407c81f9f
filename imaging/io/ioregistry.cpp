/*
 * Keeps the list of image file formats and answers lookups by type number, extension or position,
 * and builds file dialog filters from it. IXIOUnitInitialize puts the default coders into the
 * global settings and fills the list from the built-in format table; a lookup that finds the list
 * unbuilt runs it first, also after FreeFileFormats. The state is one static registry, whose
 * pointer list is handed to the global settings. Entries belong to the registry, so a returned
 * pointer lasts only until its entry is unregistered or the registry is rebuilt or freed.
 */
#include "imaging/io/ioregistry.h"

#include <mutex>
#include <vector>

#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/iocolor.h"
#include "imaging/io/ioformats.h"
#include "platform/text.h"

namespace {

/// The registry: owned entries, in registration order, mirrored into the global
/// settings' FileFormats list for code that reads it there.
struct TRegistry {
  // Parallel to list: index i means the same entry in both, so an insertion or removal must touch
  // both.
  std::vector<std::unique_ptr<TIXFileFormatInfo>> owned;
  std::vector<TIXFileFormatInfo*> list;
  bool built = false;
};

TRegistry& Reg() {
  static TRegistry r;
  return r;
}

// Recursive because locked functions call each other: the first lookup goes from Registry through
// IXIOUnitInitialize and RegisterBuiltInFileFormats to IXRegisterFileFormat, and each of them
// locks again on the same thread.
std::recursive_mutex& RegLock() {
  static std::recursive_mutex m;
  return m;
}

void Publish() {
  // Hands over the address of the vector, not a copy of its content, so entries added or removed
  // later need no new call. An unbuilt registry is published as nullptr.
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
  // "TIF;TIFF" gives TIF and TIFF. With a closing ";" start ends up equal to the size, where
  // substr still returns an empty piece and the loop stops; "A;;B" gives only A.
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

const char* const kVideoExtensions = "*.avi;*.mpe;*.mpg;*.mpeg;*.wmv;";

}  // namespace

void BuiltInFormatRead(TStream*, TIXBitmap*, TIOParamBlock&, TProgressRec&, bool) {}
void BuiltInFormatWrite(TStream*, TIXBitmap*, TIOParamBlock&, TProgressRec&) {}
bool BuiltInFormatTry(TStream*, std::int32_t) { return false; }

void IXRegisterFileFormat(std::unique_ptr<TIXFileFormatInfo> Info) {
  if (!Info) return;
  std::lock_guard<std::recursive_mutex> g(RegLock());
  TRegistry& r = Reg();
  // The raw pointer has to be taken before the move empties Info.
  r.list.push_back(Info.get());
  r.owned.push_back(std::move(Info));
}

void UnregisterFileFormat(std::int32_t FileType) {
  std::lock_guard<std::recursive_mutex> g(RegLock());
  // Registry, not Reg: the built-in entries must exist before one can be removed, or a later first
  // lookup would build them and bring the entry back.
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
  std::lock_guard<std::recursive_mutex> g(RegLock());
  // Reg, not Registry: while built is false, Registry would call IXIOUnitInitialize, which leads
  // back here without end. Clearing first means that a second call also drops entries added by
  // IXRegisterFileFormat.
  TRegistry& r = Reg();
  r.owned.clear();
  r.list.clear();
  r.built = true;
  // Registration order (the table's) decides every lookup: the first matching entry wins.
  for (const TIXFormatRow& row : IXFormatRows()) {
    if (!row.FullName || (row.Available && !row.Available())) continue;
    auto e = std::make_unique<TIXFileFormatInfo>();
    e->FileType = row.FileType;
    e->FullName = row.FullName;
    e->Extensions = row.Extensions;
    e->InternalFormat = true;
    e->DialogPage = row.DialogPage;
    e->ReadFunction = row.Readable ? &BuiltInFormatRead : nullptr;
    e->WriteFunction = row.Writable ? &BuiltInFormatWrite : nullptr;
    e->TryFunction = &BuiltInFormatTry;
    IXRegisterFileFormat(std::move(e));
  }
  Publish();
}

const TIXFormatRow* IXFormatRowOf(std::int32_t FileType) {
  // Searches the fixed table, not the registry, so it also finds rows that were left out as
  // unavailable or were unregistered.
  for (const TIXFormatRow& row : IXFormatRows())
    if (row.FileType == FileType) return &row;
  return nullptr;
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
  // One leading dot is dropped, so ".TIF" and "tif" are the same; a lone "." becomes empty and
  // matches nothing.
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
  // Video extensions are settled before the registry is asked, so AcceptVideo decides for them
  // whatever an entry says.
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
  // Each pattern, the video list included, ends with ";", so removing one character leaves a clean
  // list such as "*.tif;*.tiff".
  if (!r.empty()) r.pop_back();
  return r;
}

void UpdateGIFFormatFunctions() {
  TIXFileFormatInfo* e = FindFormatByType(ftGIF);
  if (!e) return;
  TIXImageGlobalSettings* g = IXGetGlobalSettings();
  // Readability and writability are judged by these pointers being set, so clearing one takes GIF
  // out of the filters and the readable extensions.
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
  // A conversion function that is already set is kept, while the LZW coders above are overwritten
  // on every start.
  if (!s->ConvertColorFunction()) s->SetConvertColorFunction(&IXDefaultConvertColor);
  RegisterBuiltInFileFormats();
}

void IXIOUnitFinalize() { FreeFileFormats(); }
