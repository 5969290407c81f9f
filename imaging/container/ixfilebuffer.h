#pragma once
/// Temporary-file storage of large images and the temporary streams around it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixvcl.h"

/// A file stream on a new temporary file. The name is removed from the folder as
/// soon as the file is open, so the system frees the file when the handle closes,
/// also when the process ends abnormally.
class TIXTemporaryFileStream : public THandleStream {
 public:
  /// Raises EInOutError "Unable to create <name>" when the file cannot be created.
  explicit TIXTemporaryFileStream(const std::string& FileName);
  ~TIXTemporaryFileStream() override;
  TIXTemporaryFileStream(const TIXTemporaryFileStream&) = delete;
  TIXTemporaryFileStream& operator=(const TIXTemporaryFileStream&) = delete;
};

/// Read-only stream over a caller's block; writes and resizes do nothing.
class TIXMemStream : public TCustomMemoryStream {
 public:
  TIXMemStream(const void* Ptr, std::int64_t Size) { SetPointer(const_cast<void*>(Ptr), Size); }
  void SetSize(std::int64_t) override {}
  std::int32_t Write(const void*, std::int32_t) override { return 0; }
};

/// A store (temporary file or memory) that lends copies of byte ranges: read when
/// mapped (ixdRead), written back when returned (ixdWrite).
class TIXFileBuffer {
 public:
  TIXFileBuffer() = default;
  ~TIXFileBuffer();
  TIXFileBuffer(const TIXFileBuffer&) = delete;
  TIXFileBuffer& operator=(const TIXFileBuffer&) = delete;

  bool AllocateFile(std::int64_t InSize, const std::string& Descriptor, bool UseDisk);
  void ReAllocateFile(std::int64_t NewSize);
  std::uint8_t* Map(std::int64_t InPos, std::int64_t InSize, TIXDataAccess DataAccess);
  /// Raises EListError for a pointer that is not lent out.
  void UnMap(void* ptr);
  void UnMapAll();
  bool IsAllocated() const { return fSimFile != nullptr; }
  void DeAllocate();
  void CopyTo(TIXFileBuffer* Dest, std::int64_t InPos, std::int64_t InSize);
  void CopyTo(TStream* Dest, std::int64_t InPos, std::int64_t InSize);
  const std::string& FileName() const { return fFileName; }
  /// The backing stream (nullptr while nothing is allocated).
  TStream* Store() const { return fSimFile.get(); }

 private:
  struct TMapRecord {
    std::int64_t position;
    std::int64_t size;
    std::unique_ptr<std::uint8_t[]> block;
    TIXDataAccess access;
  };
  std::unique_ptr<TStream> fSimFile;
  std::string fFileName;
  std::vector<TMapRecord> fMapped;
};

/// Default temporary folder with a trailing "/": DefTempPath, else the system's.
std::string IXDefaultTempFolder();
/// Folder + Descriptor + "-" + 8 upper-case hex digits + ".tmp", not existing yet.
std::string IXMakeTempFileName(const std::string& Descriptor, const std::string& Folder);
std::string IXNewTempFileName();
/// Total physical memory in bytes, or what is available now.
std::int64_t IXGetPhysicalMemory(bool Available);
/// Bytes free for an unprivileged user in the file system holding Folder; -1 unknown.
std::int64_t IXFreeDiskSpace(const std::string& Folder);
