/*
 * Checks the defaults of the shared settings object and the gray values of pure colours.
 */
#include <gtest/gtest.h>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixsettings.h"

TEST(GlobalSettings, FreshObjectHasTheDefaults) {
  // The object is shared by the whole process, so it is dropped first in case an earlier test
  // changed it.
  TIXImageGlobalSettings::DestroySingletonInstance();
  TIXImageGlobalSettings* s = IXGetGlobalSettings();
  EXPECT_EQ(s->DefaultDPIX(), 300);
  EXPECT_EQ(s->DefaultDPIY(), 300);
  EXPECT_EQ(s->DefMinFileSize(), -1);
  EXPECT_EQ(s->ColorReductionAlgorithm(), -1);
  EXPECT_EQ(s->ColorReductionQuality(), -1);
  EXPECT_EQ(s->MaxImageEMFSize(), 8000);
  EXPECT_EQ(s->RedToGrayCoef(), 21);
  EXPECT_EQ(s->GreenToGrayCoef(), 71);
  EXPECT_EQ(s->BlueToGrayCoef(), 8);
  EXPECT_TRUE(s->AutoLocateOnDisk());
  EXPECT_TRUE(s->AutoFragmentBitmap());
  EXPECT_TRUE(s->UnicodeOS());
  EXPECT_EQ(s->MeasureUnits[ixuMILES], "miles");
  s->SetMsgLanguage(msEnglish);
  EXPECT_EQ(s->MsgLanguage(), msEnglish);
  // The pointer s is not used after this; the next call has to supply a fresh object.
  TIXImageGlobalSettings::DestroySingletonInstance();
  EXPECT_EQ(IXGetGlobalSettings()->MsgLanguage(), msSystem);
}

TEST(GlobalSettings, GrayOfPrimaries) {
  // The results fit weights of 21, 71 and 8 percent with the fraction cut off: 255 * 21 / 100 is
  // 53.55 and gives 53.
  EXPECT_EQ(IXRGBToGray(IXMakeRGB(255, 0, 0)), 53);
  EXPECT_EQ(IXRGBToGray(IXMakeRGB(0, 255, 0)), 181);
  EXPECT_EQ(IXRGBToGray(IXMakeRGB(0, 0, 255)), 20);
  EXPECT_EQ(IXRGBToGray(IXMakeRGB(255, 255, 255)), 255);
}
