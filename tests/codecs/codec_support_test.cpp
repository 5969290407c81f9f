#include <gtest/gtest.h>

#include "imaging/codecs/codecsupport.h"

TEST(PlausibleImageSize, SmallImagesPassWhateverTheDataAndHugeOnesNeedTheBytes) {
  struct Case {
    std::int64_t w, h, bytes;
    double ratio;
    bool ok;
  } cases[] = {
      {1, 1, 0, 1, true},                 // tiny image, no data: still cheap
      {2048, 2048, 10, 1, true},          // at the floor
      {0, 10, 1000, 1, false},            // no width
      {10, -1, 1000, 1, false},           // negative height
      {65000, 65000, 200, 2048, false},   // gigapixels claimed by a tiny header
      {6000, 4000, 3 * 6000 * 4000, 0.5, true},
      {6000, 4000, 1000, 8, false},       // truncated far beyond any compression
      {std::int64_t(1) << 21, 1, std::int64_t(1) << 40, 1e9, false},  // side beyond the limit
  };
  for (const auto& c : cases)
    EXPECT_EQ(IXPlausibleImageSize(c.w, c.h, c.bytes, c.ratio), c.ok) << c.w << "x" << c.h << " in " << c.bytes;
}
