/*
 * Supplies the default behaviour of picture kinds and a process-wide table from file extension to
 * factory. Assignments raise EConvertError until a kind overrides them, and the file methods open
 * a stream and pass it to the kind's own stream methods. Registration and lookup bring the
 * extension to one form and hold one mutex while they touch the table.
 */
#include "imaging/container/ixgraphic.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "imaging/container/ixstreams.h"

namespace {

std::string cannot_assign(const char* from, const char* to) {
  return std::string("Cannot assign a ") + from + " to a " + to;
}

// Built on first use, so formats can be registered from static initialisers in other source files.
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}

std::vector<TPicture::TFileFormat>& registry() {
  static std::vector<TPicture::TFileFormat> r;
  return r;
}

std::string normal_extension(const std::string& Ext) {
  // Drops a single leading dot: ".jpg" and "jpg" both end as "JPG", and "tar.gz" as "TAR.GZ".
  std::string e = !Ext.empty() && Ext[0] == '.' ? Ext.substr(1) : Ext;
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

void TGraphic::Assign(const TGraphic* Source) {
  throw EConvertError(cannot_assign(Source ? Source->ClassName() : "nil", ClassName()));
}

void TGraphic::Assign(TBitmap*) { throw EConvertError(cannot_assign("TBitmap", ClassName())); }

void TGraphic::AssignTo(TGraphic* Dest) const {
  throw EConvertError(cannot_assign(ClassName(), Dest ? Dest->ClassName() : "nil"));
}

void TGraphic::AssignTo(TBitmap*) const { throw EConvertError(cannot_assign(ClassName(), "TBitmap")); }

void TGraphic::SaveToFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmCreate);
  SaveToStream(&f);
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TIXWideFileStream f(FileName, fmOpenRead);
  LoadFromStream(&f);
}

void TPicture::RegisterFileFormat(const std::string& Extension, const std::string& Description,
                                  TGraphicFactory Create) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  const std::string ext = normal_extension(Extension);
  auto& r = registry();
  // Erasing before appending keeps one entry per extension; a replaced kind moves to the end of
  // the list.
  r.erase(std::remove_if(r.begin(), r.end(), [&](const TFileFormat& f) { return f.Extension == ext; }), r.end());
  r.push_back({ext, Description, std::move(Create)});
}

// Returns a copy, so the caller can run the factory after the lock is released, even if the entry
// is replaced meanwhile.
std::optional<TPicture::TFileFormat> TPicture::FindFileFormat(const std::string& Extension) {
  std::lock_guard<std::mutex> lock(registry_mutex());
  const std::string ext = normal_extension(Extension);
  for (const TFileFormat& f : registry())
    if (f.Extension == ext) return f;
  return std::nullopt;
}

std::vector<TPicture::TFileFormat> TPicture::FileFormats() {
  std::lock_guard<std::mutex> lock(registry_mutex());
  return registry();
}
