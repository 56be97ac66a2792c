// A copy of the program that waits hidden in the notification area, found through the
// X server: while hidden it owns a selection of the display, and a new start asks the
// owner to show its window. The X server drops the ownership with the copy, so nothing
// stale stays behind, and nothing is written anywhere. On other platforms (Wayland)
// there is nothing to find.
#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace lumivo {

class HiddenCopyBeacon : public QAbstractNativeEventFilter {
 public:
  // showAsked runs on the window's thread when a new start asks this copy to show.
  explicit HiddenCopyBeacon(std::function<void()> showAsked);
  ~HiddenCopyBeacon() override;
  HiddenCopyBeacon(const HiddenCopyBeacon&) = delete;
  HiddenCopyBeacon& operator=(const HiddenCopyBeacon&) = delete;

  // Whether this copy's window is hidden in the notification area now.
  void SetHidden(bool hidden);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  std::function<void()> ShowAsked_;
  xcb_connection_t* Connection_ = nullptr;
  std::uint32_t Window_ = 0;  // the selection's owner: a window of our own, never shown
  std::uint32_t Selection_ = 0;
  std::uint32_t ShowRequest_ = 0;
};

// Asks a copy that waits hidden on this display to show its window: true when one was
// asked. Call after the application object is made.
bool ShowHiddenCopy();

}  // namespace lumivo
