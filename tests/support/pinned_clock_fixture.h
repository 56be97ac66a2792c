// PinnedClock: while it lives, every Date text the engine writes reads the given time,
// so tests can compare whole responses byte for byte.
#pragma once

#include <mutex>

#include "http/responses.h"

namespace lumivo {

// Pins the clock for its lifetime; Set moves it (also while other threads render).
class PinnedClock {
 public:
  explicit PinnedClock(const UtcTime& time) : current_(time) {
    SetClockForTesting([this] {
      std::lock_guard<std::mutex> hold(lock_);
      return current_;
    });
  }
  ~PinnedClock() { SetClockForTesting({}); }
  PinnedClock(const PinnedClock&) = delete;
  PinnedClock& operator=(const PinnedClock&) = delete;

  void Set(const UtcTime& time) {
    std::lock_guard<std::mutex> hold(lock_);
    current_ = time;
  }

 private:
  std::mutex lock_;
  UtcTime current_;
};

// 9 December 2025, 14:03:07 UTC, a Tuesday: "Tue, 09 Dec 2025 14:03:07 GMT".
constexpr UtcTime kPinnedTime = {2025, 12, 9, 2, 14, 3, 7};
constexpr const char* kPinnedDate = "Tue, 09 Dec 2025 14:03:07 GMT";

}  // namespace lumivo
