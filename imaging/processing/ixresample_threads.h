#pragma once
/// The worker threads of the colour kernel resampler's horizontal pass: each
/// takes a band of source rows and writes the same rows of the work image.
#include <cstdint>

#include "imaging/container/ixdefs.h"

class TIXBitmap;
struct TIXContributions;

/// What every horizontal worker shares (read only, apart from disjoint work rows).
struct TResampleHorizSharedFields {
  int ThreadsCount = 1;
  int DstWidth = 0;
  const TIXContributions* contrib = nullptr;
  TIXBitmap* Src = nullptr;   ///< the ix24RGB source
  std::uint8_t* Work = nullptr;  ///< DstWidth x 3 bytes per source row
  double per1 = 0;            ///< percent per row of both passes
  TIXProgressEvent OnProgress;
  void* Sender = nullptr;
};

class TResampleHorizThread {
 public:
  TResampleHorizThread(int startY_, int rowCount_, const TResampleHorizSharedFields& sharedFields_, int threadIndex_);
  virtual ~TResampleHorizThread() = default;
  /// The band's rows; thread 0 reports progress on its own thread.
  virtual void Execute();

  TResampleHorizSharedFields sharedFields;
  int startY, rowCount, threadIndex;
};

/// Splits SrcHeight rows over sharedFields.ThreadsCount threads (the last takes
/// the remainder) and waits for all of them.
void IXRunResampleHorizThreads(const TResampleHorizSharedFields& Shared, int SrcHeight);
