// The engine's view of the control window: what serving tells it (that serving began
// or ended, the port it serves on, the logs) and the message boxes of Start and of a
// listener that failed. The windows implement it; engine tests use an in-memory one.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// Message box styles: button value plus icon value.
constexpr int kStyleOk = 0;
constexpr int kStyleOkCancel = 1;
constexpr int kIconStop = 16;
constexpr int kIconQuestion = 32;
constexpr int kIconExclamation = 48;
constexpr int kAnswerOk = 0;
constexpr int kAnswerCancel = 1;

class ControlWindow {
 public:
  virtual ~ControlWindow() = default;

  // Port box "编辑框1": Start writes the port it chose back. Writing raises its
  // text-changed event as typing does.
  virtual void SetPortText(const Text& text) = 0;
  // Serving began (true: on Start's thread, before its first worker waits) or ended
  // (false: on the thread of the last worker to give up waiting). Calls come in the
  // order of the changes; a call from a worker must not wait for the window's thread.
  virtual void ServingChanged(bool serving) = 0;
  // Client log "编辑框6" and hidden request log "编辑框4"; called from worker threads,
  // each text stays whole.
  virtual void AppendClientLog(const Text& text) = 0;
  virtual void AppendRequestLog(const Text& text) = 0;
  // A message box captioned "信息："; answers kAnswerOk or kAnswerCancel.
  virtual int ShowMessage(const Text& text, int style) = 0;
};

}  // namespace lumivo
