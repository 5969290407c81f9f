// The library starts once for any number of starts and stops with the last stop.
#include <gtest/gtest.h>

#include "imaging/container/ixlibrary.h"
#include "imaging/container/ixsettings.h"
#include "imaging/io/ioregistry.h"

TEST(Library, CountedStartAndStop) {
  LibraryInitialize();
  TIXImageGlobalSettings* first = IXGetGlobalSettings();
  EXPECT_GT(FileFormatsCount(), 0);
  EXPECT_NE(first->DefTIFF_LZWDECOMPFUNC(), nullptr);
  first->SetDefaultDPIX(123);
  LibraryInitialize();
  LibraryFinalize();
  // Still running: the same settings object, the change kept.
  EXPECT_EQ(IXGetGlobalSettings(), first);
  EXPECT_EQ(IXGetGlobalSettings()->DefaultDPIX(), 123);
  LibraryFinalize();
  // Stopped: a new settings object with the defaults.
  EXPECT_EQ(IXGetGlobalSettings()->DefaultDPIX(), 300);
  // A stop too many does nothing; a new start runs every step again.
  LibraryFinalize();
  LibraryInitialize();
  EXPECT_GT(FileFormatsCount(), 0);
  EXPECT_NE(IXGetGlobalSettings()->DefTIFF_LZWDECOMPFUNC(), nullptr);
  LibraryFinalize();
}
