// Images from internet addresses, video files and the desktop's thumbnails.
#include <unistd.h>

#include "imaging/container/ixbitmap.h"
#include "imaging/container/ixfilebuffer.h"
#include "imaging/container/ixstreams.h"
#include "imaging/io/imageio.h"
#include "imaging/io/iointernet.h"
#include "imaging/io/iomedia.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/thumbnails.h"

// Fills the image of a TImageIO from a download, a video frame or a desktop thumbnail, and counts
// the images a file holds. A failed load is flagged in fAborting, with fFailText giving the reason
// where one is set, and work ends in DoFinishWork. Video access runs through fMedia: OpenMediaFile
// sets it, LoadFromMediaFile grabs frames from it and CloseMediaFile drops it, so a grab without a
// successful open does nothing. LoadMediaPath chains the three for a single frame.
void TImageIO::LoadFromURL(const std::string& URL) {
  TMemoryStream ms;
  std::string subtype;
  if (IXDownloadURL(URL, &ms, fProxyAddress, fProxyUser, fProxyPassword, subtype, fAborting, this, fOnIntProgress)) {
    // Rewound so that decoding starts at the first downloaded byte.
    ms.SetPosition(0);
    LoadFromStream(&ms);
    return;
  }
  fFailText = "cannot be downloaded";
  fAborting = true;
  DoFinishWork();
}

std::int32_t TImageIO::OpenMediaFile(const std::string& FileName) {
  CloseMediaFile();
  // Set before the checks and cleared after they pass, so the early return of 0 leaves the failure
  // flagged and no video open.
  fAborting = true;
  auto media = std::make_unique<TIXDirectShow>();
  if (!media->Open(FileName) || media->DurationTime() == 0 || media->FrameCount() <= 0) return 0;
  const std::int64_t frames = media->FrameCount();
  // Holds milliseconds per frame, from a duration in units of 100 ns: 100000000 units over 250
  // frames are 10 s, which gives 40 ms.
  fOpenMediaFileRate = double(media->DurationTime()) / 10000000.0 / double(frames) * 1000.0;
  fAborting = false;
  fParams->SetImageCount(std::int32_t(std::min<std::int64_t>(frames, INT32_MAX)));
  fParams->SetFileType(ftUnknown);
  fParams->SetFileName(FileName);
  fParams->SetWidth(media->Width());
  fParams->SetHeight(media->Height());
  fParams->SetOriginalWidth(media->Width());
  fParams->SetOriginalHeight(media->Height());
  fMedia = std::move(media);
  return fParams->ImageCount();
}

void TImageIO::LoadFromMediaFile(std::int32_t FrameIndex) {
  if (!fMedia || !fIXBitmap) return;
  fParams->SetImageIndex(FrameIndex);
  if (!fMedia->GrabFrame(FrameIndex, fIXBitmap)) {
    fFailText = "it has no frame " + std::to_string(FrameIndex);
    fAborting = true;
  }
  fParams->SetMEDIAFILE_FrameDelayTime(fOpenMediaFileRate);
  Update();
}

void TImageIO::CloseMediaFile() { fMedia.reset(); }

bool TImageIO::IsOpenMediaFile() const { return fMedia != nullptr; }

void TImageIO::LoadMediaPath(const std::string& FileName, std::int32_t FileType) {
  // The destructor runs DoFinishWork on the early return as well as at the normal end.
  struct TFinish {
    TImageIO* io;
    ~TFinish() { io->DoFinishWork(); }
  } finish{this};
  const std::int32_t index = fParams->ImageIndex();
  if (OpenMediaFile(FileName) <= 0) {
    fFailText = "not a video file that can be read";
    return;
  }
  LoadFromMediaFile(index);
  CloseMediaFile();
  // OpenMediaFile stored ftUnknown as the type, so the caller's type goes in after it.
  fParams->SetFileName(FileName);
  fParams->SetFileType(FileType);
}

// Chooses by extension, not by content. A known format without a counter gives 1 and a counter
// that throws gives 0; a file whose extension is not registered is tried as a video.
std::int32_t IXGetFileImageCount(const std::string& FileName) {
  const TIXFileFormatInfo* E = FindFormatByExtension(IXExtractFileExtW(FileName, true));
  if (E) {
    try {
      switch (E->FileType) {
        case ftTIFF: return IXGetTIFFPageCount(FileName);
        case ftGIF: return IXGetGIFFrameCount(FileName);
        case ftICO: return IXGetICOImageCount(FileName);
        case ftDCX: return IXGetDCXPageCount(FileName);
        case ftDICOM: return IXCodecs().DICOMFrameCountOfFile ? IXCodecs().DICOMFrameCountOfFile(FileName) : 1;
        case ftHDP: return IXCodecs().HDPFrameCountOfFile ? IXCodecs().HDPFrameCountOfFile(FileName) : 1;
        default: return 1;
      }
    } catch (const std::exception&) {
      return 0;
    }
  }
  TImageIO io;
  const std::int32_t frames = io.OpenMediaFile(FileName);
  io.CloseMediaFile();
  return frames;
}

void TImageIO::LoadThumbnailFromExplorer(const std::string& FileName, std::int32_t iDesiredWidth,
                                         std::int32_t iDesiredHeight) {
  if (!fIXBitmap) return;
  if (FileName.empty()) {
    fAborting = true;
    DoFinishWork();
    return;
  }
  fAborting = false;
  // Process id and object address keep two loaders working at once from sharing a file.
  const std::string temp = IXDefaultTempFolder() + "tv_thumb_" + std::to_string(::getpid()) + "_" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".png";
  // Deletes the temporary file on every way out, including the failure returns.
  struct TRemove {
    const std::string& path;
    ~TRemove() { plat::delete_file(path); }
  } remove{temp};
  const std::string png = plat::desktop_thumbnail(FileName, std::max(iDesiredWidth, iDesiredHeight), temp);
  TIXBitmap thumb;
  bool ok = false;
  if (!png.empty()) {
    TImageIO reader;
    reader.SetIXBitmap(&thumb);
    reader.LoadFromFilePNG(png);
    ok = !reader.Aborting() && thumb.Width() >= 10;
  }
  if (!ok) {
    fFailText = "the desktop has no thumbnail of it";
    fAborting = true;
    DoFinishWork();
    return;
  }
  fIXBitmap->Assign(&thumb);
  fParams->ResetInfo();
  fParams->SetFileName(FileName);
  // The type describes the original file, not the PNG thumbnail; the extension is asked when
  // detection gives 0.
  std::int32_t type = DetectFileType(FileName, false);
  if (type == 0) {
    const std::string ext = plat::lower_ascii(IXExtractFileExtW(FileName, true));
    if (ext == ".wmv") type = ftWMV;
    else if (ext == ".mpe" || ext == ".mpg" || ext == ".mpeg") type = ftMedia;
  }
  fParams->SetFileType(type);
  DoFinishWork();
}
