#pragma once
/// TImageIO, the front door through which every image is loaded and saved.
///
/// Failure of a load or save is reported through Aborting(), never through a
/// return code; after a failed load the image may be partly replaced (and is
/// empty when the format has no codec here).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "imaging/container/ixdefs.h"
#include "imaging/container/ixprintlog.h"
#include "imaging/container/ixprogressrec.h"
#include "imaging/container/ixvcl.h"
#include "imaging/io/iocodecs.h"
#include "imaging/io/ioparams.h"
#include "imaging/io/ioregistry.h"

class TIXBitmap;
class TIXView;
class TMetafile;
class TIXDirectShow;
class TImageView;

enum TIXIOSeekDestination : std::uint8_t { ixioSeekFirst, ixioSeekPrior, ixioSeekNext, ixioSeekLast };

/// How SaveToText writes the encoded image.
enum TIXTextFormat : std::uint8_t { ixtfPascal, ixtfHex, ixtfBase64, ixtfASCIIArt };

class TImageIO {
 public:
  /// An object bound to a new TIXBitmap of its own.
  TImageIO();
  /// Bound to the caller's bitmap, which the caller keeps owning.
  static std::unique_ptr<TImageIO> CreateFromBitmap(TIXBitmap* Bitmap);
  static std::unique_ptr<TImageIO> CreateFromBitmap(TBitmap* Bitmap);
  virtual ~TImageIO();
  TImageIO(const TImageIO&) = delete;
  TImageIO& operator=(const TImageIO&) = delete;

  TIOParamBlock& Params() { return *fParams; }
  const TIOParamBlock& Params() const { return *fParams; }

  // ---- binding ----
  TIXBitmap* IXBitmap() const { return fIXBitmap; }
  /// Binds B (the caller keeps ownership); an owned bitmap is freed.
  void SetIXBitmap(TIXBitmap* B);
  TIXBitmap* AttachedIXBitmap() const { return fIXBitmapCreated ? nullptr : fIXBitmap; }
  /// Binds the caller's bitmap; nullptr leaves the object with no bitmap at all.
  void SetAttachedIXBitmap(TIXBitmap* B);
  /// The platform bitmap holding the pixels, or the bound platform bitmap, or nullptr.
  TBitmap* Bitmap() { return GetBitmap(); }
  /// Wraps V into the bound TIXBitmap.
  void SetBitmap(TBitmap* V);
  TBitmap* AttachedBitmap() const { return fBitmap; }
  void SetAttachedBitmap(TBitmap* V);
  bool IXBitmapCreated() const { return fIXBitmapCreated; }
  TIXView* AttachedImageView() const { return fImageView; }
  /// Binds the view's current image and follows it as the view changes its
  /// current layer; nullptr gives the object a new image of its own.
  void SetAttachedImageView(TIXView* W);

  // ---- state ----
  bool Aborting() const { return fAborting; }
  void SetAborting(bool Value) { fAborting = Value; }
  /// Why the last load or parameter read failed, as its reader said; empty
  /// when it gave no reason (or did not fail).
  const std::string& FailText() const { return fFailText; }
  bool NativePixelFormat() const { return fParams->IsNativePixelFormat; }
  void SetNativePixelFormat(bool Value) { fParams->IsNativePixelFormat = Value; }
  /// Stream entries of JPEG, PCX and TIFF write and expect the 12-byte stream header.
  bool StreamHeaders() const { return fStreamHeaders; }
  void SetStreamHeaders(bool Value) { fStreamHeaders = Value; }
  bool AutoAdjustDPI() const { return fAutoAdjustDPI; }
  void SetAutoAdjustDPI(bool Value) { fAutoAdjustDPI = Value; }
  bool FilteredAdjustDPI() const { return fFilteredAdjustDPI; }
  void SetFilteredAdjustDPI(bool Value) { fFilteredAdjustDPI = Value; }
  /// The attached view's background, else the object's own.
  TColor Background() const;
  /// Without a view the colour is stored; a view takes it only with ChangeBackground.
  void SetBackground(TColor Value);
  bool ChangeBackground() const { return fChangeBackground; }
  void SetChangeBackground(bool Value) { fChangeBackground = Value; }
  TIXDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
  void SetDefaultDitherMethod(TIXDitherMethod Value);
  /// Always "4.3.1".
  std::string ImageVersion() const { return "4.3.1"; }
  const std::string& ProxyAddress() const { return fProxyAddress; }
  void SetProxyAddress(const std::string& Value) { fProxyAddress = Value; }
  const std::string& ProxyUser() const { return fProxyUser; }
  void SetProxyUser(const std::string& Value) { fProxyUser = Value; }
  const std::string& ProxyPassword() const { return fProxyPassword; }
  void SetProxyPassword(const std::string& Value) { fProxyPassword = Value; }
  const TIXProgressEvent& OnProgress() const { return fOnProgress; }
  void SetOnProgress(TIXProgressEvent Value) { fOnProgress = std::move(Value); }
  const TNotifyEvent& OnFinishWork() const { return fOnFinishWork; }
  void SetOnFinishWork(TNotifyEvent Value) { fOnFinishWork = std::move(Value); }

  /// Process-wide diagnostic log (empty: none). Setting a name creates or truncates the file.
  static std::string PrintLogFile() { return IXPrintLogFile(); }
  static void SetPrintLogFile(const std::string& Value) { IXSetPrintLogFile(Value); }

  // ---- services ----
  /// After the image changed: a bound platform bitmap drops the alpha channel; an
  /// attached view is updated and told.
  void Update();
  void AssignParams(const TImageIO* Source);
  void AssignParams(const TIOParamBlock* Source);
  /// Moves to another page or frame and loads it; returns the new index.
  std::int32_t Seek(TIXIOSeekDestination Destination, const std::string& FileName = "");
  /// False when no bitmap is bound; with Allowed given, also when the format is not in it.
  bool PrepareBitmap(std::initializer_list<TIXPixelFormat> Allowed = {});
  /// A resolution below 2 becomes the global default.
  void ApplyDefaultDPI();
  /// Resamples so that the pixels become square.
  void AdjustDPIAspect();

  // ---- load and save dispatch ----
  virtual void LoadFromFile(const std::string& FileName, std::int32_t ImageFormat = -1);
  virtual void LoadFromFileAuto(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName, std::int32_t ImageFormat = -1);
  virtual void LoadFromFileFormat(const std::string& FileName, std::int32_t FileFormat);
  virtual void LoadFromBuffer(const void* Buffer, std::int64_t BufferSize, std::int32_t Format = 0);
  virtual void ParamsFromBuffer(const void* Buffer, std::int64_t BufferSize, std::int32_t Format = 0);
  virtual void ParamsFromFile(const std::string& FileName);
  virtual void ParamsFromFileFormat(const std::string& FileName, std::int32_t Format);
  virtual void ParamsFromStream(TStream* Stream);
  virtual void ParamsFromStreamFormat(TStream* Stream, std::int32_t Format);
  virtual void LoadFromStream(TStream* Stream);
  virtual void LoadFromStreamFormat(TStream* Stream, std::int32_t FileFormat);
  virtual void SaveToStream(TStream* Stream, std::int32_t FileType);

  // ---- per-format entries ----
  /// Page count as the reader reports it (0 when nothing was read).
  std::int32_t LoadFromFileTIFF(const std::string& FileName);
  std::int32_t LoadFromStreamTIFF(TStream* Stream);
  std::int32_t LoadFromFileGIF(const std::string& FileName);
  std::int32_t LoadFromStreamGIF(TStream* Stream);
  void LoadFromFileJpeg(const std::string& FileName);
  void LoadFromStreamJpeg(TStream* Stream);
  void LoadFromFilePCX(const std::string& FileName);
  void LoadFromStreamPCX(TStream* Stream);
  void LoadFromFileBMP(const std::string& FileName);
  void LoadFromStreamBMP(TStream* Stream);
  void LoadFromFileICO(const std::string& FileName);
  void LoadFromStreamICO(TStream* Stream);
  void LoadFromFileCUR(const std::string& FileName);
  void LoadFromStreamCUR(TStream* Stream);
  void LoadFromFilePNG(const std::string& FileName);
  void LoadFromStreamPNG(TStream* Stream);
  void LoadFromFileTGA(const std::string& FileName);
  void LoadFromStreamTGA(TStream* Stream);
  void LoadFromFilePXM(const std::string& FileName);
  void LoadFromStreamPXM(TStream* Stream);
  void LoadFromFileJP2(const std::string& FileName);
  void LoadFromStreamJP2(TStream* Stream);
  void LoadFromFileJ2K(const std::string& FileName);
  void LoadFromStreamJ2K(TStream* Stream);
  void LoadFromFileWBMP(const std::string& FileName);
  void LoadFromStreamWBMP(TStream* Stream);
  void LoadFromFileDCX(const std::string& FileName);
  void LoadFromStreamDCX(TStream* Stream);
  void LoadFromFileRAW(const std::string& FileName);
  void LoadFromStreamRAW(TStream* Stream);
  void LoadJpegFromFileCRW(const std::string& FileName);
  void LoadFromFileBMPRAW(const std::string& FileName);
  void LoadFromStreamBMPRAW(TStream* Stream);
  void LoadFromFilePSD(const std::string& FileName);
  void LoadFromStreamPSD(TStream* Stream);
  void LoadFromFileDICOM(const std::string& FileName);
  void LoadFromStreamDICOM(TStream* Stream);
  void LoadFromFileHDP(const std::string& FileName);
  void LoadFromStreamHDP(TStream* Stream);

  void SaveToFileTIFF(const std::string& FileName);
  void SaveToStreamTIFF(TStream* Stream);
  void SaveToFileGIF(const std::string& FileName);
  void SaveToStreamGIF(TStream* Stream);
  void SaveToFileJpeg(const std::string& FileName);
  void SaveToStreamJpeg(TStream* Stream);
  void SaveToFilePCX(const std::string& FileName);
  void SaveToStreamPCX(TStream* Stream);
  void SaveToFileBMP(const std::string& FileName);
  void SaveToStreamBMP(TStream* Stream);
  void SaveToFileICO(const std::string& FileName);
  void SaveToStreamICO(TStream* Stream);
  void SaveToFilePNG(const std::string& FileName);
  void SaveToStreamPNG(TStream* Stream);
  void SaveToFileTGA(const std::string& FileName);
  void SaveToStreamTGA(TStream* Stream);
  void SaveToFilePXM(const std::string& FileName);
  void SaveToStreamPXM(TStream* Stream);
  void SaveToFileJP2(const std::string& FileName);
  void SaveToStreamJP2(TStream* Stream);
  void SaveToFileJ2K(const std::string& FileName);
  void SaveToStreamJ2K(TStream* Stream);
  void SaveToFileWBMP(const std::string& FileName);
  void SaveToStreamWBMP(TStream* Stream);
  void SaveToFilePS(const std::string& FileName);
  void SaveToStreamPS(TStream* Stream);
  void SaveToFilePDF(const std::string& FileName);
  void SaveToStreamPDF(TStream* Stream);
  void SaveToFileDCX(const std::string& FileName);
  void SaveToStreamDCX(TStream* Stream);
  void SaveToFileBMPRAW(const std::string& FileName);
  void SaveToStreamBMPRAW(TStream* Stream);
  void SaveToFilePSD(const std::string& FileName);
  void SaveToStreamPSD(TStream* Stream);
  void SaveToFileHDP(const std::string& FileName);
  void SaveToStreamHDP(TStream* Stream);

  // ---- the entries of the formats without a codec of their own ----
  /// Fails the load of a format nothing here reads (vector objects, catalogues).
  void LoadWithoutReader(std::int32_t FileType);
  /// A metafile drawn at its own size; damage fails the load like any reader's.
  void ImportMetafileOrFail(const std::string* FileName, TStream* Stream);
  /// Layers files: into the bound layer container, else flattened.
  void LoadLayersFile(const std::string& FileName);
  void LoadLayersStream(TStream* Stream);
  void SaveLayersFile(const std::string& FileName);

  // ---- multi-page files ----
  /// Inserts the bitmap as page Params.TIFF_ImageIndex of an existing
  /// little-endian TIFF (an index at or past the end appends). Returns the new
  /// page count; 0 with Aborting set when nothing was inserted (no bitmap, no
  /// TIFF writer, not a little-endian TIFF), the file then left as it was.
  std::int32_t InsertToFileTIFF(const std::string& FileName);
  /// InsertToFileTIFF on the caller's stream, which holds the TIFF from position 0.
  std::int32_t InsertToStreamTIFF(TStream* Stream);
  /// Puts the bitmap in place of page TIFF_ImageIndex; the file is changed only
  /// when the new page is accepted, else it stays byte for byte as it was.
  std::int32_t ReplaceFileTIFF(const std::string& FileName);
  std::int32_t ReplaceStreamTIFF(TStream* Stream);
  /// Inserts the bitmap as frame GIF_ImageIndex of an existing GIF (an index at or
  /// past the end appends) and makes the file loop for ever. Returns the new frame
  /// count; 0 with Aborting set when nothing was inserted.
  std::int32_t InsertToFileGIF(const std::string& FileName);
  /// Puts the bitmap in place of frame GIF_ImageIndex; a refused insertion leaves
  /// the file as it was.
  std::int32_t ReplaceFileGIF(const std::string& FileName);
  /// Inserts the bitmap as page DCX_ImageIndex of an existing DCX file, keeping its pages.
  void InsertToFileDCX(const std::string& FileName);

  // ---- internet, video and thumbnail sources ----
  /// Downloads the address (http, https, ftp) and loads it by its content.
  void LoadFromURL(const std::string& URL);
  /// Opens a video file; the frame count (also in Params.ImageCount), 0 with
  /// Aborting set when it cannot be read or its frames cannot be counted.
  std::int32_t OpenMediaFile(const std::string& FileName);
  /// Decodes frame FrameIndex of the open video into the bound image.
  void LoadFromMediaFile(std::int32_t FrameIndex);
  void CloseMediaFile();
  bool IsOpenMediaFile() const;
  /// The desktop's thumbnail of the file (cache entry or thumbnailer) as the image.
  void LoadThumbnailFromExplorer(const std::string& FileName, std::int32_t iDesiredWidth, std::int32_t iDesiredHeight);

  // ---- metafiles ----
  /// Renders meta into the bound image: Width and Height both positive give that
  /// size, one negative is taken from the aspect ratio, both negative give the
  /// drawing's own size (held to MaxImageEMFSize); either 0 does nothing. With
  /// WithAlpha the parts the drawing left untouched become transparent. A
  /// drawing without extent sets Aborting. Sends no finish notification.
  void ImportMetaFile(TMetafile& meta, std::int32_t Width, std::int32_t Height, bool WithAlpha);
  /// The same from a file or stream; data that is no metafile raises (after the
  /// finish notification), the image untouched.
  void ImportMetafile(const std::string& FileName, std::int32_t Width, std::int32_t Height, bool WithAlpha);
  void ImportMetafile(TStream* Stream, std::int32_t Width, std::int32_t Height, bool WithAlpha);
  /// Size and type of the metafile in the stream, without rendering.
  void ParamsFromMetafileStream(TStream* Stream);
  /// Draws the metafile, sized as ImportMetaFile sizes it, transparently over
  /// the ix24RGB image with its top-left corner at (x, y); other pixel formats
  /// set Aborting.
  void MergeMetafile(const std::string& FileName, std::int32_t x, std::int32_t y, std::int32_t Width,
                     std::int32_t Height);

  // ---- text export, the JPEG resolution resource ----
  /// The image encoded as ImageFormat, written as a Pascal array, C-style hex
  /// bytes or Base64; ixtfASCIIArt draws an ix24RGB image with characters (any
  /// other image leaves an empty file). A failed or empty encoding sets
  /// Aborting and writes no file.
  void SaveToText(const std::string& FileName, std::int32_t ImageFormat, TIXTextFormat TextFormat);
  /// Writes DpiX and DpiY into the resolution resource of the first APP13
  /// marker, where one with room for it exists; nothing else changes.
  void UpdateJpegResolutionInfo();

  // ---- metadata put into existing files, the image data left as it is ----
  /// Replaces every APP13 block of the JPEG file with one holding Params.IPTC_Info
  /// (none when it is empty). True when the file was rewritten; false leaves it as it was.
  bool InjectJpegIPTC(const std::string& FileName);
  /// Replaces the EXIF block of the JPEG file with the one built from Params.
  bool InjectJpegEXIF(const std::string& FileName);
  /// The same from the input stream's position to the output stream's; Aborting is left alone.
  bool InjectJpegIPTCStream(TStream* InputStream, TStream* OutputStream);
  bool InjectJpegEXIFStream(TStream* InputStream, TStream* OutputStream);
  /// Copies the EXIF-related tags of Params into page pageIndex of a TIFF. False,
  /// and nothing written, when nothing could be copied (no such page, a
  /// big-endian target, no EXIF data to copy, not a TIFF).
  bool InjectTIFFEXIF(const std::string& FileName, std::int32_t pageIndex);
  bool InjectTIFFEXIF(const std::string& InputFileName, const std::string& OutputFileName, std::int32_t pageIndex);
  bool InjectTIFFEXIF(TStream* InputStream, TStream* OutputStream, std::int32_t pageIndex);

  /// A PostScript document written page by page: without a PostScript writer
  /// CreatePSFile sets Aborting and creates nothing.
  void CreatePSFile(const std::string& FileName);
  void SaveToPS();
  void ClosePSFile();
  /// A PDF document held in memory until ClosePDFFile writes it whole.
  void CreatePDFFile(const std::string& FileName);
  void SaveToPDF();
  void ClosePDFFile();

 protected:
  /// The end-of-work notification of every load and save: 100 % to the internal
  /// progress target, then OnFinishWork.
  virtual void DoFinishWork();
  virtual TBitmap* GetBitmap();
  virtual void DoIntProgress(void* Sender, std::int32_t per);
  /// Copies the resolution of Params to an attached layer container.
  virtual void SyncViewDPI();
  /// Called by the attached view when its current image changes or it goes away.
  void ViewBitmapChanged(bool Destroying);

 private:
  struct TLoadFrame;
  struct TSaveFrame;
  TProgressRec NewProgress(bool WithEvent);
  /// The load frame on Stream, or on the named file when FileName is given.
  void RunLoad(TStream* Stream, const TLoadFrame& F, const std::string* FileName);
  void LoadFile(const std::string& FileName, const TLoadFrame& F);
  void RunSave(TStream* Stream, const TSaveFrame& F, const std::string* FileName);
  void SaveFile(const std::string& FileName, const TSaveFrame& F);
  bool ReadTIFF(TStream* Stream, TProgressRec& Progress, TIXMaskOut& Mask, std::int32_t& Pages, bool Headers);
  void DoLoadFromStreamRAW(TStream* Stream, const std::string* FileName);
  /// The GIF worker behind both GIF load entries: one frame as stored, or frames
  /// 0 to GIF_ImageIndex composed on the logical screen. Returns the frame count;
  /// false when there is no GIF reader.
  bool DoLoadFromStreamGIF(TStream* Stream, const std::string* FileName, TProgressRec& Progress, TIXMaskOut& Mask,
                           std::int32_t& Frames);
  std::int32_t ComposeGIF(TStream* Stream, const std::string* FileName, TProgressRec& Progress);
  struct TGIFCompose;
  void LoadFormatFile(const std::string& FileName, std::int32_t FileType);
  void LoadFormatStream(TStream* Stream, std::int32_t FileType, bool ByNumber);
  void ParamsFromStreamType(TStream* Stream, std::int32_t FileType);
  void PrepareJpegMarkers();
  bool InjectJpegMetadata(const std::string& FileName, bool IPTC);
  TLoadFrame FrameOf(std::int32_t FileType, bool IsFile);
  TSaveFrame SaveFrameOf(std::int32_t FileType, bool IsFile);
  void Fail();
  /// Frame Params.ImageIndex of a video file, with the given file type.
  void LoadMediaPath(const std::string& FileName, std::int32_t FileType);
  /// The layers file, into the attached layer container or flattened into the image.
  TImageView* LayerContainer() const;
  void DetachView();

  TBitmap* fBitmap = nullptr;
  TIXBitmap* fIXBitmap = nullptr;
  TIXView* fImageView = nullptr;
  void* fImageViewBitmapChangeHandle = nullptr;
  // The PostScript and PDF documents being written page by page.
  std::unique_ptr<TStream> fPS_stream;
  TIXPSWriterHandle fPS_handle;
  std::unique_ptr<TStream> fPDF_stream;
  TIXPDFWriterHandle fPDF_handle;
  std::unique_ptr<TIXBitmap> fOwnedIXBitmap;
  bool fIXBitmapCreated = true;
  TColor fBackground = 0;
  bool fChangeBackground = false;
  bool fStreamHeaders = false;
  bool fAutoAdjustDPI = false;
  bool fFilteredAdjustDPI = false;
  std::string fProxyAddress, fProxyUser, fProxyPassword;
  TIXDitherMethod fDefaultDitherMethod = ixThreshold;
  std::unique_ptr<TIOParamBlock> fParams;
  bool fAborting = false;
  std::string fFailText;
  TIXProgressEvent fOnIntProgress;
  TIXProgressEvent fOnProgress;
  TNotifyEvent fOnFinishWork;
  /// The composition of the GIF file loaded last, so that its next frame
  /// continues from there instead of replaying every frame before it.
  std::shared_ptr<TGIFCompose> fGIFCompose;
  std::unique_ptr<TIXDirectShow> fMedia;
  double fOpenMediaFileRate = 0;  // milliseconds per frame of the open video
};

/// The square-pixel resampling for callers without a TImageIO: nullptr when nothing
/// is to be done (Bitmap stays as it is), otherwise the new image. The alpha
/// channel is not carried over.
std::unique_ptr<TIXBitmap> IXAdjustDPIAspect(TIXBitmap* Bitmap, TIOParamBlock& Params, bool Filtered);

// ---- page counters and deleters of multi-page files ----
/// Pages of a TIFF file; a file that cannot be opened raises.
std::int32_t IXGetTIFFPageCount(const std::string& FileName);
/// Frames of a GIF file; 0 for any failure (a missing or broken file too).
std::int32_t IXGetGIFFrameCount(const std::string& FileName);
std::int32_t IXGetDCXPageCount(const std::string& FileName);
std::int32_t IXGetICOImageCount(const std::string& FileName);
/// Removes a page; returns the pages left.
std::int32_t IXDeleteTIFFPage(const std::string& FileName, std::int32_t Index);
std::int32_t IXDeleteGIFFrame(const std::string& FileName, std::int32_t Index);

/// Pages, frames or images of the file: by its registered type, else as a video
/// (0 when it is neither).
std::int32_t IXGetFileImageCount(const std::string& FileName);

