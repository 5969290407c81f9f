/*
 * Packs one row in a single left-to-right pass, holding literals back as a span of Row until a
 * run, a full packet or the row's end flushes them.
 */
#include "imaging/codecs/packbits.h"

std::size_t IXPackBitsEncode(const std::uint8_t* Row, int Count, std::vector<std::uint8_t>& Out) {
  const std::size_t start = Out.size();
  std::size_t litStart = 0, litLen = 0;
  auto flush = [&] {
    if (!litLen) return;
    Out.push_back(std::uint8_t(litLen - 1));
    Out.insert(Out.end(), Row + litStart, Row + litStart + litLen);
    litLen = 0;
  };
  int i = 0;
  while (i < Count) {
    int run = 1;
    while (i + run < Count && run < 128 && Row[i + run] == Row[i]) ++run;
    if (run >= 4) {
      flush();
      // The count byte wraps modulo 256: a run of 4 is stored as 253.
      Out.push_back(std::uint8_t(1 - run));
      Out.push_back(Row[i]);
      i += run;
      continue;
    }
    if (!litLen) litStart = std::size_t(i);
    ++litLen;
    ++i;
    if (litLen == 128) flush();
  }
  flush();
  return Out.size() - start;
}
