// The engine's view of the control window: the boxes, buttons, logs and message
// boxes that Start, Stop, the close request and the workers touch.
// The Qt window implements it; engine tests use an in-memory one.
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

  // Port box "编辑框1". Writing raises its text-changed event as typing does.
  virtual Text PortText() = 0;
  virtual void SetPortText(const Text& text) = 0;
  // Web-root box "编辑框2".
  virtual Text WebRootText() = 0;
  // Start button "按钮1": enabled means stopped. Workers enable it from their threads.
  virtual bool StartEnabled() = 0;
  virtual void SetStartEnabled(bool enabled) = 0;
  // Client log "编辑框6" and hidden request log "编辑框4"; called from worker threads,
  // each text stays whole.
  virtual void AppendClientLog(const Text& text) = 0;
  virtual void AppendRequestLog(const Text& text) = 0;
  // A message box captioned "信息："; answers kAnswerOk or kAnswerCancel.
  virtual int ShowMessage(const Text& text, int style) = 0;
  virtual void SetAlwaysOnTop(bool onTop) = 0;
};

}  // namespace lumivo
