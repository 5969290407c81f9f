#pragma once
/// Frames of video files (MPEG, Windows Media, AVI, ...) through FFmpeg's libraries.
#include <cstdint>
#include <memory>
#include <string>

class TIXBitmap;

class TIXDirectShow {
 public:
  TIXDirectShow();
  ~TIXDirectShow();
  TIXDirectShow(const TIXDirectShow&) = delete;
  TIXDirectShow& operator=(const TIXDirectShow&) = delete;

  /// Opens the file's first video stream and counts its frames (every packet of
  /// the stream, read once); false when it has none or cannot be decoded.
  bool Open(const std::string& FileName);
  void Close();
  bool IsOpen() const;
  /// Length in units of 100 ns, 0 when unknown.
  std::int64_t DurationTime() const;
  std::int64_t FrameCount() const;
  std::int32_t Width() const;
  std::int32_t Height() const;
  /// Decodes frame Index (0-based) into Bitmap as ix24RGB; false when there is no such frame.
  bool GrabFrame(std::int64_t Index, TIXBitmap* Bitmap);

 private:
  struct TState;
  std::unique_ptr<TState> f;
};
