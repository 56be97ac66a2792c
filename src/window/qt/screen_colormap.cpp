#include "window/qt/screen_colormap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>

namespace lumivo {

namespace {

xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Gives window the default colormap of its screen when it sits on the root visual;
// a window of another visual (one with alpha) needs the colormap Qt made for it.
void UseDefaultColormap(xcb_connection_t* connection, QWindow* window) {
  const auto id = static_cast<xcb_window_t>(window->winId());
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
  if (attributes != nullptr && geometry != nullptr) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem > 0; xcb_screen_next(&it)) {
      const xcb_screen_t* screen = it.data;
      if (screen->root != geometry->root) continue;
      if (attributes->visual == screen->root_visual && attributes->colormap != screen->default_colormap) {
        const std::uint32_t colormap = screen->default_colormap;
        xcb_change_window_attributes(connection, id, XCB_CW_COLORMAP, &colormap);
        xcb_flush(connection);
      }
      break;
    }
  }
  std::free(attributes);
  std::free(geometry);
}

}  // namespace

ScreenColormap::ScreenColormap(QObject* parent) : QObject(parent) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (window->handle() != nullptr) UseDefaultColormap(connection, window);
  }
  QCoreApplication::instance()->installEventFilter(this);
}

bool ScreenColormap::eventFilter(QObject* watched, QEvent* event) {
  // Before the window is first shown, so it reaches the screen with the right colormap.
  if (event->type() == QEvent::PlatformSurface &&
      static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated) {
    if (auto* window = qobject_cast<QWindow*>(watched)) {
      if (xcb_connection_t* connection = X11Connection()) UseDefaultColormap(connection, window);
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace lumivo
