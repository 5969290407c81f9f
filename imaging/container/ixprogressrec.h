#pragma once
/// The progress record handed to every reader, writer and processing kernel, and
/// the plain notification event: shared by every floor above the container.
#include <cstdint>
#include <functional>
#include <string>

#include "imaging/container/ixdefs.h"

/// Built by each entry on its own stack and passed by reference to the codec.
struct TProgressRec {
  /// Event to call with (Sender, percent); empty for the parameters-only entries.
  TIXProgressEvent fOnProgress;
  void* Sender = nullptr;
  std::int32_t val = 0;  ///< work units done (codec's use)
  std::int32_t tot = 0;  ///< work units in total (codec's use)
  double per1 = 0;       ///< percentage per work unit
  double per2 = 0;       ///< second scale factor (codec's use)
  /// The flag to set on failure and to poll for a stop request.
  bool* Aborting = nullptr;
  /// Where a reader says why it failed (cut short, not of its format, ...);
  /// the first reason given stands. Null when nobody asks.
  std::string* FailText = nullptr;
};

using TNotifyEvent = std::function<void(void* Sender)>;
