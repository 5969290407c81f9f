/*
 * Keeps image data in a temporary file or in memory and lends out byte ranges of it as separate
 * blocks. Map copies a range into a block and records it, the caller works on the copy, and UnMap
 * finds the record by its address, writes the bytes back if asked and frees the block. Copying and
 * releasing the store return the lent blocks first, which ends the life of their pointers. The
 * free functions choose temporary names and report memory and disk space.
 */
#include "imaging/container/ixfilebuffer.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <random>

#include "imaging/container/ixsettings.h"
#include "imaging/container/ixstreams.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"

TIXTemporaryFileStream::TIXTemporaryFileStream(const std::string& FileName) : THandleStream(-1) {
  // Exclusive creation without following links: a name planted in a shared
  // temporary folder can never redirect the image data.
  fHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fHandle < 0) throw EInOutError("Unable to create " + FileName);
  ::unlink(FileName.c_str());
}

TIXTemporaryFileStream::~TIXTemporaryFileStream() {
  if (fHandle >= 0) ::close(fHandle);
}

TIXFileBuffer::~TIXFileBuffer() { DeAllocate(); }

bool TIXFileBuffer::AllocateFile(std::int64_t InSize, const std::string& Descriptor, bool UseDisk) {
  if (fSimFile) DeAllocate();
  const std::string folder = IXDefaultTempFolder();
  fFileName = IXMakeTempFileName(Descriptor, folder);
  try {
    if (UseDisk) {
      // A store larger than the free space would lose rows on write without
      // anyone noticing; refuse it here so that the caller can fall back.
      std::int64_t free = IXFreeDiskSpace(folder);
      if (InSize < 0 || (free >= 0 && InSize > free)) return false;
      fSimFile = std::make_unique<TIXTemporaryFileStream>(fFileName);
    } else {
      fSimFile = std::make_unique<TMemoryStream>();
    }
    fSimFile->SetSize(InSize);
  } catch (...) {
    return false;
  }
  return true;
}

void TIXFileBuffer::ReAllocateFile(std::int64_t NewSize) {
  if (fSimFile) fSimFile->SetSize(NewSize);
}

std::uint8_t* TIXFileBuffer::Map(std::int64_t InPos, std::int64_t InSize, TIXDataAccess DataAccess) {
  // The block is not cleared: a range mapped without ixdRead must be filled whole before UnMap
  // writes it back. An empty range still gets one byte, so that it has an address to return.
  TMapRecord rec{InPos, InSize, std::unique_ptr<std::uint8_t[]>(new std::uint8_t[std::size_t(std::max<std::int64_t>(InSize, 1))]),
                 DataAccess};
  if (fSimFile && (DataAccess & ixdRead)) {
    fSimFile->Seek(InPos, soBeginning);
    std::int64_t done = 0;
    while (done < InSize) {
      // Read takes a 32-bit count, so a range of 3 GiB goes in three parts of 1 GiB.
      auto part = std::int32_t(std::min<std::int64_t>(InSize - done, 1 << 30));
      std::int32_t n = fSimFile->Read(rec.block.get() + done, part);
      if (n <= 0) break;
      done += n;
    }
  }
  // The address stays good when the record moves into the list, and when the list grows, because
  // only the owning pointer moves.
  std::uint8_t* p = rec.block.get();
  fMapped.push_back(std::move(rec));
  return p;
}

void TIXFileBuffer::UnMap(void* ptr) {
  auto it = std::find_if(fMapped.begin(), fMapped.end(), [&](const TMapRecord& r) { return r.block.get() == ptr; });
  if (it == fMapped.end()) throw EListError("List index out of bounds (-1)");
  if (fSimFile && (it->access & ixdWrite)) {
    fSimFile->Seek(it->position, soBeginning);
    std::int64_t done = 0;
    while (done < it->size) {
      auto part = std::int32_t(std::min<std::int64_t>(it->size - done, 1 << 30));
      std::int32_t n = fSimFile->Write(it->block.get() + done, part);
      if (n <= 0) break;
      done += n;
    }
  }
  fMapped.erase(it);
}

// Returns blocks from the last mapped to the first, so where writable ranges overlap, the one
// mapped earliest is what remains in the store.
void TIXFileBuffer::UnMapAll() {
  if (!fSimFile) return;
  while (!fMapped.empty()) UnMap(fMapped.back().block.get());
}

void TIXFileBuffer::DeAllocate() {
  if (!fSimFile) return;
  // Must come before the reset, as the write-back needs the stream.
  UnMapAll();
  fSimFile.reset();
  if (!fFileName.empty()) ::unlink(fFileName.c_str());
}

void TIXFileBuffer::CopyTo(TIXFileBuffer* Dest, std::int64_t InPos, std::int64_t InSize) {
  if (!Dest || !fSimFile || !Dest->fSimFile) return;
  // Pending changes must reach both stores before the copy; pointers lent by either buffer are
  // dead afterwards.
  UnMapAll();
  Dest->UnMapAll();
  fSimFile->Seek(InPos, soBeginning);
  Dest->fSimFile->Seek(InPos, soBeginning);
  constexpr std::int64_t kStep = 1048576;
  std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[kStep]);
  while (InSize > 0) {
    auto n = std::int32_t(std::min(InSize, kStep));
    fSimFile->Read(buf.get(), n);
    Dest->fSimFile->Write(buf.get(), n);
    InSize -= n;
  }
}

void TIXFileBuffer::CopyTo(TStream* Dest, std::int64_t InPos, std::int64_t InSize) {
  if (!fSimFile) return;
  UnMapAll();
  fSimFile->Seek(InPos, soBeginning);
  IXCopyStream(Dest, fSimFile.get(), InSize);
}

std::string IXDefaultTempFolder() {
  const std::string& def = IXGetGlobalSettings()->DefTempPath();
  // Used as it stands: IXMakeTempFileName joins folder and name directly, so the setting needs its
  // own trailing slash.
  if (!def.empty()) return def;
  return plat::with_slash(plat::system_temp_folder());
}

std::string IXMakeTempFileName(const std::string& Descriptor, const std::string& Folder) {
  static std::mutex m;
  static std::mt19937 gen{std::random_device{}()};
  // Non-negative values only, so the name's hex part runs from 00000000 to 7FFFFFFE.
  std::uniform_int_distribution<std::int32_t> dist(0, 2147483646);
  for (;;) {
    std::int32_t v;
    {
      std::lock_guard<std::mutex> lock(m);
      v = dist(gen);
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", unsigned(v));
    std::string name = Folder + Descriptor + "-" + digits + ".tmp";
    // The name is only free at this moment; the exclusive create in TIXTemporaryFileStream settles
    // a race.
    if (!IXFileExists(name)) return name;
  }
}

std::string IXNewTempFileName() { return IXMakeTempFileName("ixtemp", IXDefaultTempFolder()); }

std::int64_t IXGetPhysicalMemory(bool Available) {
  if (!Available) return std::int64_t(plat::physical_memory_bytes());
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t value = 0;
  std::string unit;
  while (in >> key >> value >> unit) {
    // The system gives this figure in units of 1024 bytes. Without such a line the total is
    // returned below.
    if (key == "MemAvailable:") return value * 1024;
  }
  return std::int64_t(plat::physical_memory_bytes());
}

std::int64_t IXFreeDiskSpace(const std::string& Folder) {
  struct statvfs st {};
  std::string f = Folder.empty() ? std::string(".") : Folder;
  if (::statvfs(f.c_str(), &st) != 0) return -1;
  return std::int64_t(st.f_bavail) * std::int64_t(st.f_frsize);
}
