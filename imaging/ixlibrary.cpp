// LibraryInitialize / LibraryFinalize: the imaging units' start-up and shut-down in
// their fixed order. Steps that only concern the platform's dialogs, viewers and
// clipboard have nothing to do here. The file sits on top of the imaging floors:
// it also hands the codecs' tables to the front door, which names them but sees
// no codec.
#include "imaging/container/ixlibrary.h"

#include <mutex>
#include <string>

#include "imaging/codecs/ccitt.h"
#include "imaging/codecs/codec_table.h"
#include "imaging/codecs/jpeg2000.h"
#include "imaging/container/ixencoders.h"
#include "imaging/container/ixgdiplus.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioregistry.h"
#include "imaging/processing/ixproc.h"

namespace {
// The lock exists for the whole process, so the marker needs no guard of its own:
// it only tells a running library from a stopped one.
std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}
std::string gMarker;
int gCount = 0;
constexpr const char* kRunning = "STATICINIT";
}  // namespace

// Reached on first use, also before the start-up ran.
const TIXCodecs& IXCodecs() { return IXCodecTable(); }
const std::vector<TIXFormatRow>& IXFormatRows() { return IXCodecFormatTable(); }

void LibraryInitialize() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  if (gMarker != kRunning) {
    gMarker = kRunning;
    gCount = 0;
  }
  if (gCount == 0) {
    IXGDIPlusReset();
    IXGetGlobalSettings();
    IXBuildInterpolationTable();
    IXIOUnitInitialize();
    IXProcInitialize();
    IXCCITTBuildTrees();
    IXJ2000Initialize();
  }
  ++gCount;
}

void LibraryFinalize() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  if (gMarker != kRunning) return;
  if (--gCount > 0) return;
  IXCCITTFreeTrees();
  IXJ2000Finalize();
  IXProcFinalize();
  IXIOUnitFinalize();
  TIXImageGlobalSettings::DestroySingletonInstance();
  gMarker.clear();
}
