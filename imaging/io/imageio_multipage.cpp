// Pages added to existing multi-page files.
#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"

std::int32_t TImageIO::InsertToFileTIFF(const std::string& FileName) {
  fAborting = true;
  struct Finish {
    TImageIO* io;
    ~Finish() { io->DoFinishWork(); }
  } finish{this};
  if (!PrepareBitmap() || !IXCodecs().TIFFWrite) return 0;
  TProgressRec progress = NewProgress(true);
  // No one else may read or write the file while its page chain is relinked.
  TIXWideFileStream file(FileName, fmOpenReadWrite | fmShareExclusive);
  fAborting = false;
  const std::int32_t pages = IXCodecs().TIFFWrite(&file, true, fIXBitmap, progress, *fParams);
  return fAborting ? 0 : pages;
}
