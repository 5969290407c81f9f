// Parses arbitrary text as a CAD hatch pattern and draws every family onto a
// 64 x 64 image: the reader's is 256 x 256, but every stroke costs a pass over
// the pixels it spans, and the drawing runs the same code at any size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/formats/cad_pat_read.h"
#include "imaging/container/ixbitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tv::TPat_lines lines;
  if (tv::ReadHatchPatternText(text, lines, 100)) return 0;
  TIXBitmap image;
  if (!image.Allocate(64, 64, ix24RGB)) return 0;
  image.Fill(0xFFFFFF);
  // A smaller share of steps than the reader's keeps one input quick.
  long long budget = 20000;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) tv::DrawHatchPattern(lines, i, &image, &budget);
  return 0;
}
