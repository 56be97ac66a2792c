// Keeps the program's X11 windows on the screen's default colormap. Qt gives every
// window a colormap of its own, even on the root visual; screen readers that
// honour per-window colormaps (xwd, and the remote desktops built on the same
// reading) then compose a pop-up lying over the control window as a black box.
#pragma once

#include <QObject>

namespace lumivo {

// While it lives, every window of the application that is created on the screen's
// root visual takes the screen's default colormap. Does nothing off X11.
class ScreenColormap : public QObject {
 public:
  explicit ScreenColormap(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace lumivo
