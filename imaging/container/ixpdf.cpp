/*
 * Builds PDF documents from small objects that write themselves to a stream, and adds the header,
 * cross-reference table and trailer around them. Arrays and dictionaries hold slots that either
 * own a value or point to one kept elsewhere, while page-tree links are references made from an
 * object's Index. Stream payloads stay in memory or move to a temporary file until they are
 * written. The catalog must be the first object in the list, and the page tree is built once the
 * pages exist. Output then runs header, objects, trailer, because writing the objects records the
 * offsets that the trailer lists.
 */
#include "imaging/container/ixpdf.h"

#include <cmath>
#include <cstdio>

#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixstreams.h"
#include "imaging/container/ixvcl.h"

namespace {

std::string Decimal(std::int64_t v) { return std::to_string(v); }

// A slot without an object writes nothing, not even a null keyword.
void WriteSlot(TStream* Stream, const TIXPDFSlot& s) {
  if (s.Object) s.Object->Write(Stream);
}

TIXPDFSlot MakeOwned(std::unique_ptr<TIXPDFObject> Value) {
  TIXPDFSlot s;
  // The raw pointer must be taken before the move, which leaves Value null.
  s.Object = Value.get();
  s.Owned = std::move(Value);
  return s;
}

TIXPDFSlot MakeShared(TIXPDFObject* Value) {
  // Owned stays empty, so the slot does not delete the object; whoever owns it must keep it alive
  // until the container has been written. Value must not be null.
  Value->DontFree = true;
  TIXPDFSlot s;
  s.Object = Value;
  return s;
}

}  // namespace

// PDF has no exponent notation, so numbers are written in plain decimals. 12.5 has exponent 1,
// gets 13 decimals and is then trimmed to "12.5". Infinities and NaN have no PDF form and become
// 0.
std::string IXPDFNumberText(double Value) {
  if (!std::isfinite(Value)) return "0";
  // Whole numbers leave here, including zero, whose logarithm below would be infinite. The limit
  // keeps the cast within range.
  if (Value == std::floor(Value) && std::fabs(Value) < 1e15) {
    const auto i = static_cast<long long>(Value);
    return std::to_string(i);
  }
  // 15 significant digits, in fixed notation; magnitudes below 1e-20 become 0.
  const int exponent = int(std::floor(std::log10(std::fabs(Value))));
  // Values from 1e15 up would get a negative count and are printed without decimals. 0.001 has
  // exponent -3 and gets 17.
  int decimals = 14 - exponent;
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  // Large enough for the biggest double, which has 309 digits before the point.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, Value);
  std::string s = buf;
  // snprintf follows the C locale setting, which may use a decimal comma; PDF requires a point.
  for (char& c : s)
    if (c == ',') c = '.';
  // Trimming is limited to text with a point; otherwise 1e20 would lose its significant zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  // A tiny negative value such as -1e-25 prints as zeros with a sign and is trimmed to "-0".
  if (s == "-0" || s.empty()) s = "0";
  return s;
}

void IXPDFWriteStr(TStream* Stream, const std::string& Text) {
  if (!Text.empty()) Stream->WriteBuffer(Text.data(), std::int32_t(Text.size()));
}

void IXPDFWriteLn(TStream* Stream, const std::string& Text) {
  IXPDFWriteStr(Stream, Text);
  IXPDFWriteStr(Stream, "\n");
}

// ---- the object classes -----------------------------------------------------------------------

void TIXPDFRefObject::Write(TStream* Stream) {
  Position = Stream->Position();
  IXPDFWriteStr(Stream, Decimal(ObjectNumber) + " " + Decimal(GenerationNumber) + " R");
}

void TIXPDFBooleanObject::Write(TStream* Stream) {
  Position = Stream->Position();
  IXPDFWriteStr(Stream, Value ? "true" : "false");
}

void TIXPDFNumericObject::Write(TStream* Stream) {
  Position = Stream->Position();
  IXPDFWriteStr(Stream, IXPDFNumberText(Value));
}

// Parentheses are escaped even when balanced, so a(b) is written as (a\(b\)). Line ends are
// escaped because a reader turns a raw carriage return inside a string into a line feed. Other
// bytes, including zero and those above 127, go out unchanged.
void TIXPDFStringObject::Write(TStream* Stream) {
  Position = Stream->Position();
  std::string out = "(";
  out.reserve(Value.size() + 2);
  for (char c : Value) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  out += ')';
  IXPDFWriteStr(Stream, out);
}

void TIXPDFNameObject::Write(TStream* Stream) {
  Position = Stream->Position();
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "/";
  // The unsigned type keeps bytes above 127 positive, as the table lookup below requires. A space
  // is written as #20, so "A B" becomes /A#20B.
  for (unsigned char c : Value) {
    if (c >= 33 && c <= 126) {
      out += char(c);
    } else {
      out += '#';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  IXPDFWriteStr(Stream, out);
}

TIXPDFArrayObject::~TIXPDFArrayObject() {
  // Last entry first, as the items were stacked.
  while (!Items.empty()) Items.pop_back();
}

void TIXPDFArrayObject::Write(TStream* Stream) {
  Position = Stream->Position();
  IXPDFWriteStr(Stream, "[");
  for (const auto& s : Items) {
    WriteSlot(Stream, s);
    IXPDFWriteStr(Stream, " ");
  }
  IXPDFWriteStr(Stream, "]");
}

// The returned pointer stays valid while the array holds the item, even when Items grows, because
// only the slot moves and not the object.
TIXPDFObject* TIXPDFArrayObject::Add(std::unique_ptr<TIXPDFObject> Item) {
  Items.push_back(MakeOwned(std::move(Item)));
  return Items.back().Object;
}

TIXPDFObject* TIXPDFArrayObject::AddShared(TIXPDFObject* Item) {
  Items.push_back(MakeShared(Item));
  return Item;
}

TIXPDFDictionaryObject::~TIXPDFDictionaryObject() {
  while (!items.empty()) items.pop_back();
}

void TIXPDFDictionaryObject::Write(TStream* Stream) {
  Position = Stream->Position();
  IXPDFWriteStr(Stream, "<< ");
  for (const auto& e : items) {
    // The key is written as it is, without the # escapes of TIXPDFNameObject, so it must already
    // be a valid name.
    IXPDFWriteStr(Stream, "/" + e.Key + " ");
    WriteSlot(Stream, e.Value);
    IXPDFWriteStr(Stream, "\n");
  }
  IXPDFWriteStr(Stream, ">>");
}

// Does not look for an existing key; a second Add of the same key writes both entries. Replace is
// the call for changing a value.
TIXPDFObject* TIXPDFDictionaryObject::Add(const std::string& Key, std::unique_ptr<TIXPDFObject> Value) {
  items.push_back(TEntry{Key, MakeOwned(std::move(Value))});
  return items.back().Value.Object;
}

TIXPDFObject* TIXPDFDictionaryObject::AddShared(const std::string& Key, TIXPDFObject* Value) {
  items.push_back(TEntry{Key, MakeShared(Value)});
  return Value;
}

TIXPDFObject* TIXPDFDictionaryObject::Insert(std::size_t Pos, const std::string& Key,
                                             std::unique_ptr<TIXPDFObject> Value) {
  // A position past the end appends.
  if (Pos > items.size()) Pos = items.size();
  auto it = items.insert(items.begin() + std::ptrdiff_t(Pos), TEntry{Key, MakeOwned(std::move(Value))});
  return it->Value.Object;
}

// Returns the first match; a later duplicate is not reached. The dictionary keeps ownership.
TIXPDFObject* TIXPDFDictionaryObject::Find(const std::string& Key) const {
  for (const auto& e : items)
    if (e.Key == Key) return e.Value.Object;
  return nullptr;
}

// The entry keeps its place in the output order. An owned old value is destroyed here, so pointers
// to it obtained from Add or Find become invalid.
void TIXPDFDictionaryObject::Replace(const std::string& Key, std::unique_ptr<TIXPDFObject> Value) {
  for (auto& e : items)
    if (e.Key == Key) {
      e.Value = MakeOwned(std::move(Value));
      return;
    }
  Add(Key, std::move(Value));
}

TIXPDFStreamObject::TIXPDFStreamObject() : dict(std::make_unique<TIXPDFDictionaryObject>()) {
  // A placeholder that holds the first place in the dictionary; Write replaces the value with the
  // real length.
  dict->Add("Length", std::make_unique<TIXPDFNumericObject>(0));
}

TIXPDFStreamObject::~TIXPDFStreamObject() = default;

std::unique_ptr<TIXPDFStreamObject> TIXPDFStreamObject::CreateCopy(const void* copydata, std::int64_t copylength) {
  auto s = std::make_unique<TIXPDFStreamObject>();
  // A null pointer or a length of zero or less gives a valid empty stream.
  if (copylength > 0 && copydata) {
    const auto* p = static_cast<const std::uint8_t*>(copydata);
    s->data.assign(p, p + copylength);
    s->length = copylength;
  }
  return s;
}

std::unique_ptr<TIXPDFStreamObject> TIXPDFStreamObject::CreateTake(std::vector<std::uint8_t>&& takedata) {
  auto s = std::make_unique<TIXPDFStreamObject>();
  // The size must be read before the vector is moved away.
  s->length = std::int64_t(takedata.size());
  s->data = std::move(takedata);
  return s;
}

void TIXPDFStreamObject::Write(TStream* Stream) {
  // Refreshed at each write, so the dictionary matches the payload even if length changed after
  // creation. The line break before endstream is not counted.
  dict->Replace("Length", std::make_unique<TIXPDFNumericObject>(double(length)));
  Position = Stream->Position();
  dict->Write(Stream);
  IXPDFWriteStr(Stream, "\nstream\n");
  if (cache) {
    // Filling the file left its position at the end; rewinding also lets the object be written
    // more than once.
    cache->SetPosition(0);
    if (length > 0) IXCopyStream(Stream, cache.get(), length);
  } else if (shared) {
    shared->CopyTo(Stream, sharedOffset, length);
  } else if (length > 0) {
    std::int64_t at = 0;
    while (at < length) {
      // WriteBuffer is given a 32-bit count, so larger payloads go out in pieces of at most 1 GiB.
      const auto n = std::int32_t(std::min<std::int64_t>(length - at, 1 << 30));
      Stream->WriteBuffer(data.data() + at, n);
      at += n;
    }
  }
  IXPDFWriteStr(Stream, "\nendstream");
}

void TIXPDFStreamObject::FlushToCache(const std::shared_ptr<TIXPDFSharedCache>& Shared) {
  if (Cached() || !Shared) return;
  // The data is released only after Append returns, so an exception there leaves the payload in
  // memory. Holding the shared pointer keeps the cache alive as long as this stream needs it.
  sharedOffset = Shared->Append(data.data(), length);
  shared = Shared;
  // Swapping with an empty vector releases the memory; clear would keep the capacity.
  std::vector<std::uint8_t>().swap(data);
}

TIXPDFSharedCache::TIXPDFSharedCache() = default;
TIXPDFSharedCache::~TIXPDFSharedCache() = default;

std::int64_t TIXPDFSharedCache::Append(const std::uint8_t* Data, std::int64_t Length) {
  // The temporary file is created at the first Append, so an unused cache costs no file.
  if (!fFile) fFile = std::make_unique<TIXTemporaryFileStream>(IXNewTempFileName());
  const std::int64_t at = fEnd;
  // CopyTo moves the position of the same file, so each Append has to seek to the end again.
  fFile->SetPosition(at);
  std::int64_t done = 0;
  while (done < Length) {
    const auto n = std::int32_t(std::min<std::int64_t>(Length - done, 1 << 30));
    fFile->WriteBuffer(Data + done, n);
    done += n;
  }
  // Advanced only after all pieces are written; if a write throws, the next Append starts at the
  // same offset and overwrites the partial data.
  fEnd += Length;
  return at;
}

void TIXPDFSharedCache::CopyTo(TStream* Stream, std::int64_t Offset, std::int64_t Length) {
  if (Length <= 0 || !fFile) return;
  fFile->SetPosition(Offset);
  IXCopyStream(Stream, fFile.get(), Length);
}

// Variant with a temporary file of its own, which starts at offset 0 and belongs to this stream
// alone.
void TIXPDFStreamObject::FlushToCache() {
  if (Cached()) return;
  auto file = std::make_unique<TIXTemporaryFileStream>(IXNewTempFileName());
  std::int64_t at = 0;
  while (at < length) {
    const auto n = std::int32_t(std::min<std::int64_t>(length - at, 1 << 30));
    file->WriteBuffer(data.data() + at, n);
    at += n;
  }
  cache = std::move(file);
  std::vector<std::uint8_t>().swap(data);
}

// ---- document functions --------------------------------------------------------------------

void IXPDFWriteHeader(TStream* Stream) {
  IXPDFWriteLn(Stream, "%PDF-1.4");
  // A comment line of four bytes above 127 tells transfer tools that the file is binary, so they
  // do not convert its line ends.
  IXPDFWriteLn(Stream, std::string("%\xC8\xD2\xF0\xFE"));
}

void IXPDFWriteObjects(TStream* Stream, TIXPDFObjectList& List) {
  for (auto& obj : List) {
    const std::int64_t at = Stream->Position();
    IXPDFWriteLn(Stream, Decimal(obj->Index) + " 0 obj");
    obj->Write(Stream);
    IXPDFWriteStr(Stream, "\n");
    IXPDFWriteLn(Stream, "endobj");
    // Write has set Position to the start of the object's body, but the cross-reference table
    // needs the start of the "n 0 obj" line. That is why the value saved beforehand is stored
    // last.
    obj->Position = at;
  }
}

// Must follow IXPDFWriteObjects on the same stream. Entries carry no numbers: the first one
// describes object 1, so each Index must equal the list position plus 1. Offsets are stream
// positions, so the PDF has to begin at position 0.
void IXPDFWriteTrailer(TStream* Stream, TIXPDFObjectList& List, TIXPDFObject* Info) {
  const std::int64_t x = Stream->Position();
  // Counts the free entry 0 as well: 3 objects give "0 4" and a Size of 4.
  const std::string n = Decimal(std::int64_t(List.size()) + 1);
  std::string out;
  out.reserve(List.size() * 20 + 200);
  out += "xref\n0 " + n + "\n0000000000 65535 f \n";
  for (auto& obj : List) {
    char entry[40];
    // Each entry must be exactly 20 bytes, because readers compute an entry's place from its
    // number; the space before the line feed makes up the length.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(obj->Position));
    out += entry;
  }
  out += "trailer\n<< /Size " + n + "\n/Root 1 0 R\n/Info " + Decimal(Info ? Info->Index : 0) + " 0 R\n>>\n";
  out += "startxref\n" + Decimal(x) + "\n%%EOF\n";
  IXPDFWriteStr(Stream, out);
}

// Call this on an empty list: the trailer names object 1 as the root, and IXPDFAddPages adds the
// page tree to the first object.
TIXPDFDictionaryObject* IXPDFAddCatalog(TIXPDFObjectList& List) {
  auto d = std::make_unique<TIXPDFDictionaryObject>();
  d->Add("Type", std::make_unique<TIXPDFNameObject>("Catalog"));
  return IXPDFAddObject(List, std::move(d));
}

// Call once, after the last page: Kids and Count are fixed here, and a second call would give each
// page another Parent entry.
TIXPDFDictionaryObject* IXPDFAddPages(TIXPDFObjectList& List, const std::vector<TIXPDFDictionaryObject*>& PageList) {
  // Added to the list before it is filled, because the Parent references need its Index.
  auto* node = IXPDFAddObject(List, std::make_unique<TIXPDFDictionaryObject>());
  node->Add("Type", std::make_unique<TIXPDFNameObject>("Pages"));
  auto kids = std::make_unique<TIXPDFArrayObject>();
  for (auto* page : PageList) {
    kids->Add(std::make_unique<TIXPDFRefObject>(page->Index, 0));
    page->Add("Parent", std::make_unique<TIXPDFRefObject>(node->Index, 0));
  }
  node->Add("Kids", std::move(kids));
  node->Add("Count", std::make_unique<TIXPDFNumericObject>(double(PageList.size())));
  if (auto* first = dynamic_cast<TIXPDFDictionaryObject*>(List.front().get()))
    first->Add("Pages", std::make_unique<TIXPDFRefObject>(node->Index, 0));
  return node;
}

TIXPDFDictionaryObject* IXPDFAddPage(TIXPDFObjectList& List, std::vector<TIXPDFDictionaryObject*>& PageList,
                                     TIXPDFObject* Resources, std::int32_t ContentsNumber,
                                     std::unique_ptr<TIXPDFArrayObject> MediaBox) {
  auto d = std::make_unique<TIXPDFDictionaryObject>();
  d->Add("Type", std::make_unique<TIXPDFNameObject>("Page"));
  // Resources must already be in the list, since its Index is copied into the reference now.
  if (Resources) d->Add("Resources", std::make_unique<TIXPDFRefObject>(Resources->Index, 0));
  d->Add("MediaBox", std::move(MediaBox));
  d->Add("Contents", std::make_unique<TIXPDFRefObject>(ContentsNumber, 0));
  auto* page = IXPDFAddObject(List, std::move(d));
  // PageList only borrows the pointer, in page order, for IXPDFAddPages; the page itself belongs
  // to List.
  PageList.push_back(page);
  return page;
}
