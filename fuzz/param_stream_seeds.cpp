// Writes stored parameter blocks to seed the parameter-stream fuzz target.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/container/ixlibrary.h"
#include "imaging/io/imageio.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  LibraryInitialize();
  // The lambda holds argv by reference and builds the path as folder, slash, name.
  const auto write = [&](const char* name, TIOParamBlock& p) { p.SaveToFile(std::string(argv[1]) + "/" + name); };
  // Nothing is set on this block, so the pair covers a block of defaults and one with many fields
  // filled.
  TIOParamBlock plain;
  write("plain.bin", plain);
  TIOParamBlock full;
  full.SetFileName("seed.tif");
  full.NewColorMap(4);
  full.SetEXIF_HasEXIFData(true);
  full.SetEXIF_Make("Seed");
  full.SetEXIF_GPSLatitude(12.5);
  full.GIF_Comments() = {"a", "b"};
  full.WriteIPTCField(2, 5, "Seed");
  const unsigned char app[] = {1, 2, 3};
  full.JPEG_MarkerList()->AddMarker(0xE3, app, 3);
  {
    // AddTag takes ownership of the value through the move, so the bytes need a heap buffer of
    // their own, and the length goes beside it.
    auto value = std::make_unique<std::uint8_t[]>(4);
    std::memcpy(value.get(), "Seed", 4);
    full.DICOM_Tags()->AddTag(0x10, 0x10, "PN", std::move(value), 4, nullptr);
  }
  write("full.bin", full);
  return 0;
}
