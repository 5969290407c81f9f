#pragma once
// A private temporary folder for the image store, so that tests can see every
// file the container creates there.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "imaging/container/ixsettings.h"
#include "platform/paths.h"

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tv_container_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    TIXImageGlobalSettings::DestroySingletonInstance();
    IXGetGlobalSettings()->SetDefTempPath(folder_ + "/");
  }
  void TearDown() override {
    for (const std::string& f : plat::list_folder(folder_)) plat::delete_file(folder_ + "/" + f);
    plat::remove_dir(folder_);
    TIXImageGlobalSettings::DestroySingletonInstance();
  }
  bool FolderEmpty() const { return plat::list_folder(folder_).empty(); }
  std::string folder_;
};
