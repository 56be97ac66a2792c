#include "window/qt/hidden_copy.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumivo {

namespace {

// The selection a hidden copy owns, and the client message that asks it to show.
constexpr char kHiddenSelection[] = "_LUMIVO_HIDDEN_IN_TRAY";
constexpr char kShowRequest[] = "_LUMIVO_SHOW_WINDOW";

xcb_connection_t* X11Connection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The atom named name, made when missing; 0 when the server does not answer.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

}  // namespace

HiddenCopyBeacon::HiddenCopyBeacon(std::function<void()> showAsked) : ShowAsked_(std::move(showAsked)) {
  Connection_ = X11Connection();
  if (Connection_ == nullptr) return;
  Selection_ = Atom(Connection_, kHiddenSelection);
  ShowRequest_ = Atom(Connection_, kShowRequest);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(Connection_)).data;
  if (Selection_ == XCB_ATOM_NONE || ShowRequest_ == XCB_ATOM_NONE || screen == nullptr) {
    Connection_ = nullptr;
    return;
  }
  Window_ = xcb_generate_id(Connection_);
  xcb_create_window(Connection_, XCB_COPY_FROM_PARENT, Window_, screen->root, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_flush(Connection_);
  QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
}

HiddenCopyBeacon::~HiddenCopyBeacon() {
  if (Connection_ == nullptr) return;
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->removeNativeEventFilter(this);
  xcb_destroy_window(Connection_, Window_);
  xcb_flush(Connection_);
}

void HiddenCopyBeacon::SetHidden(bool hidden) {
  if (Connection_ == nullptr) return;
  if (hidden) {
    xcb_set_selection_owner(Connection_, Window_, Selection_, XCB_CURRENT_TIME);
  } else {
    // Only what is ours is given up: a copy hidden later may own it by now.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(Connection_, xcb_get_selection_owner(Connection_, Selection_), nullptr);
    if (owner && owner->owner == Window_) {
      xcb_set_selection_owner(Connection_, XCB_NONE, Selection_, XCB_CURRENT_TIME);
    }
    std::free(owner);
  }
  xcb_flush(Connection_);
}

bool HiddenCopyBeacon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
  const auto* request = static_cast<const xcb_client_message_event_t*>(message);
  if (request->window != Window_ || request->type != ShowRequest_) return false;
  if (ShowAsked_) ShowAsked_();
  return true;
}

bool ShowHiddenCopy() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return false;
  const xcb_atom_t selection = Atom(connection, kHiddenSelection);
  const xcb_atom_t showRequest = Atom(connection, kShowRequest);
  if (selection == XCB_ATOM_NONE || showRequest == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
  const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
  std::free(reply);
  if (owner == XCB_NONE) return false;
  xcb_client_message_event_t request{};
  request.response_type = XCB_CLIENT_MESSAGE;
  request.format = 32;
  request.window = owner;
  request.type = showRequest;
  // With no event mask the message goes to the client that made the window: the hidden copy.
  xcb_void_cookie_t sent = xcb_send_event_checked(connection, 0, owner, XCB_EVENT_MASK_NO_EVENT,
                                                  reinterpret_cast<const char*>(&request));
  // The owner may have ended just now: then there is no copy to show, and this one starts.
  xcb_generic_error_t* error = xcb_request_check(connection, sent);
  const bool asked = error == nullptr;
  std::free(error);
  return asked;
}

}  // namespace lumivo
