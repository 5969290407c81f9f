// Arbitrary bytes as a stored parameter block (any version), and the fields
// by name afterwards.
#include <cstddef>
#include <cstdint>

#include "imaging/container/ixvcl.h"
#include "imaging/io/imageio.h"
#include "imaging/io/ioparams.h"
#include "fuzz/fuzz_image_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in;
  in.Write(data, std::int32_t(size));
  in.Seek(0, soBeginning);
  TIOParamBlock p;
  try {
    p.LoadFromStream(&in);
  } catch (const EStreamError&) {
    return 0;  // a stream that ends early or claims more than it holds
  }
  TMemoryStream out;
  p.SaveToStream(&out);
  for (const char* n : {"FILETYPESTR", "COLORMAPITEM7", "TIFF_COMPRESSIONSTR", "TGA_DATE", "EXIF_GPSLATITUDE"})
    (void)p.GetProperty(n);
  return 0;
}
