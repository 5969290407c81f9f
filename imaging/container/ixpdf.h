#pragma once
/// The PDF object model the PDF writer builds a document from: references,
/// booleans, numbers, strings, names, arrays, dictionaries and streams, their
/// exact serialisation, and the document functions that number, link and write
/// them (header, objects in number order, cross-reference table and trailer).
/// The output is PDF 1.4 with a classic cross-reference table.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TStream;
class TIXTemporaryFileStream;

/// Base of every PDF object.
class TIXPDFObject {
 public:
  virtual ~TIXPDFObject() = default;
  /// Appends the object's body at the stream position (records Position first).
  virtual void Write(TStream* Stream) = 0;

  /// Object number once registered (1-based), 0 for a direct object.
  std::int32_t Index = 0;
  /// Output offset: of the body while it is written, then for registered
  /// objects of the line that opens them.
  std::int64_t Position = 0;
  /// Set when the object is owned elsewhere: containers holding it by pointer
  /// leave it alone.
  bool DontFree = false;
};

class TIXPDFRefObject : public TIXPDFObject {
 public:
  TIXPDFRefObject(std::int32_t ObjNumber, std::int32_t GenNumber)
      : ObjectNumber(ObjNumber), GenerationNumber(GenNumber) {}
  void Write(TStream* Stream) override;
  std::int32_t ObjectNumber;
  std::int32_t GenerationNumber;
};

class TIXPDFBooleanObject : public TIXPDFObject {
 public:
  explicit TIXPDFBooleanObject(bool vv) : Value(vv) {}
  void Write(TStream* Stream) override;
  bool Value;
};

class TIXPDFNumericObject : public TIXPDFObject {
 public:
  explicit TIXPDFNumericObject(double vv) : Value(vv) {}
  void Write(TStream* Stream) override;
  double Value;
};

/// A literal string of bytes; written with the PDF escapes.
class TIXPDFStringObject : public TIXPDFObject {
 public:
  explicit TIXPDFStringObject(std::string vv) : Value(std::move(vv)) {}
  void Write(TStream* Stream) override;
  std::string Value;
};

/// A name, stored without its leading "/".
class TIXPDFNameObject : public TIXPDFObject {
 public:
  explicit TIXPDFNameObject(std::string vv) : Value(std::move(vv)) {}
  void Write(TStream* Stream) override;
  std::string Value;
};

/// One slot of an array or dictionary: the object, and the owning pointer unless
/// the object is shared (DontFree).
struct TIXPDFSlot {
  TIXPDFObject* Object = nullptr;
  std::unique_ptr<TIXPDFObject> Owned;
};

class TIXPDFArrayObject : public TIXPDFObject {
 public:
  TIXPDFArrayObject() = default;
  ~TIXPDFArrayObject() override;
  void Write(TStream* Stream) override;
  /// Appends an item the array owns; returns it.
  TIXPDFObject* Add(std::unique_ptr<TIXPDFObject> Item);
  /// Appends an item owned elsewhere (its DontFree is set).
  TIXPDFObject* AddShared(TIXPDFObject* Item);
  std::vector<TIXPDFSlot> Items;
};

class TIXPDFDictionaryObject : public TIXPDFObject {
 public:
  TIXPDFDictionaryObject() = default;
  ~TIXPDFDictionaryObject() override;
  void Write(TStream* Stream) override;
  /// Appends Key with a value the dictionary owns (insertion order, duplicates kept).
  TIXPDFObject* Add(const std::string& Key, std::unique_ptr<TIXPDFObject> Value);
  /// Appends Key with a value owned elsewhere (its DontFree is set).
  TIXPDFObject* AddShared(const std::string& Key, TIXPDFObject* Value);
  /// Puts Key at position Pos (0-based) of the key order.
  TIXPDFObject* Insert(std::size_t Pos, const std::string& Key, std::unique_ptr<TIXPDFObject> Value);
  /// The value of the first entry named Key, or nullptr.
  TIXPDFObject* Find(const std::string& Key) const;
  /// Replaces the value of the first entry named Key (appends it when missing).
  void Replace(const std::string& Key, std::unique_ptr<TIXPDFObject> Value);

  struct TEntry {
    std::string Key;
    TIXPDFSlot Value;
  };
  std::vector<TEntry> items;
};

/// One temporary file that the data of many stream objects share, one after
/// the other, so that a long document keeps one file open, not one per page.
class TIXPDFSharedCache {
 public:
  TIXPDFSharedCache();
  ~TIXPDFSharedCache();
  TIXPDFSharedCache(const TIXPDFSharedCache&) = delete;
  TIXPDFSharedCache& operator=(const TIXPDFSharedCache&) = delete;
  /// Appends the bytes (the file is made on first use; EInOutError when it
  /// cannot be); returns where they start.
  std::int64_t Append(const std::uint8_t* Data, std::int64_t Length);
  /// Copies Length bytes from Offset to the stream.
  void CopyTo(TStream* Stream, std::int64_t Offset, std::int64_t Length);

 private:
  std::unique_ptr<TIXTemporaryFileStream> fFile;
  std::int64_t fEnd = 0;
};

/// A stream: bytes in memory or, after FlushToCache, in a temporary file, plus
/// its dictionary whose first key is Length.
class TIXPDFStreamObject : public TIXPDFObject {
 public:
  TIXPDFStreamObject();
  ~TIXPDFStreamObject() override;
  /// A stream holding a private copy of the bytes.
  static std::unique_ptr<TIXPDFStreamObject> CreateCopy(const void* copydata, std::int64_t copylength);
  /// A stream that takes the bytes over without copying.
  static std::unique_ptr<TIXPDFStreamObject> CreateTake(std::vector<std::uint8_t>&& takedata);
  void Write(TStream* Stream) override;
  /// Moves the bytes to a new temporary file (deleted with the object). Raises
  /// EInOutError "Unable to create <name>" when none can be made (data stays).
  void FlushToCache();
  /// Moves the bytes to the end of a shared temporary file instead.
  void FlushToCache(const std::shared_ptr<TIXPDFSharedCache>& Shared);
  bool Cached() const { return cache != nullptr || shared != nullptr; }

  std::vector<std::uint8_t> data;
  std::int64_t length = 0;
  std::unique_ptr<TIXPDFDictionaryObject> dict;
  std::unique_ptr<TIXTemporaryFileStream> cache;
  std::shared_ptr<TIXPDFSharedCache> shared;
  std::int64_t sharedOffset = 0;
};

/// The registered objects of a document: object n is element n - 1. The list
/// owns them, so freeing the list frees the document.
using TIXPDFObjectList = std::vector<std::unique_ptr<TIXPDFObject>>;

/// Number text of the PDF writer: at most 15 significant digits, always fixed
/// notation (a PDF number has no exponent), trailing zeros and a needless point
/// dropped, "." whatever the locale.
std::string IXPDFNumberText(double Value);

void IXPDFWriteStr(TStream* Stream, const std::string& Text);
void IXPDFWriteLn(TStream* Stream, const std::string& Text);

/// "%PDF-1.4" LF, "%" C8 D2 F0 FE LF.
void IXPDFWriteHeader(TStream* Stream);
/// Registers Obj: appended, numbered by its new position; returns it.
template <class T>
T* IXPDFAddObject(TIXPDFObjectList& List, std::unique_ptr<T> Obj) {
  T* p = Obj.get();
  List.push_back(std::move(Obj));
  p->Index = std::int32_t(List.size());
  return p;
}
/// Every registered object as "n 0 obj" LF, body, LF "endobj" LF; records Position.
void IXPDFWriteObjects(TStream* Stream, TIXPDFObjectList& List);
/// Cross-reference table, trailer (Root 1 0 R, Info), startxref and %%EOF.
void IXPDFWriteTrailer(TStream* Stream, TIXPDFObjectList& List, TIXPDFObject* Info);
/// Registers a dictionary of Type /Catalog; the trailer expects it as object 1.
TIXPDFDictionaryObject* IXPDFAddCatalog(TIXPDFObjectList& List);
/// Registers the page tree over PageList: Parent on each page, Kids, Count, and
/// Pages on the first registered object (the catalog).
TIXPDFDictionaryObject* IXPDFAddPages(TIXPDFObjectList& List, const std::vector<TIXPDFDictionaryObject*>& PageList);
/// Registers a page dictionary (Type, Resources when given, MediaBox, Contents)
/// and appends it to PageList.
TIXPDFDictionaryObject* IXPDFAddPage(TIXPDFObjectList& List, std::vector<TIXPDFDictionaryObject*>& PageList,
                                     TIXPDFObject* Resources, std::int32_t ContentsNumber,
                                     std::unique_ptr<TIXPDFArrayObject> MediaBox);
