// The widget tests' fixture: a real control window bound to a real server, with
// helpers to find controls by name, answer message boxes and wait for events.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "base/gbk_convert.h"
#include "server/server.h"
#include "window/qt/control_window.h"

namespace lumivo {

// What a message box showed, and the button that answered it.
struct SeenMessage {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::StandardButtons buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// How a test answers the next message box.
enum class Reply { Ok, Cancel, Escape };

inline QString Utf(const Text& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
inline Text Gbk(const QString& text) { return Utf8ToGbk(text.toStdString()); }

// Handles the window's events until done() holds or the limit passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// A port the server may take (32000-32383, kept for these tests) that is free on
// 127.0.0.1 at the moment.
std::uint16_t FreePort();
// Whether a TCP connection to 127.0.0.1:port is accepted.
bool Connects(std::uint16_t port);

class WindowFixture : public ::testing::Test {
 protected:
  void TearDown() override;

  // Makes the window and its server and runs the creation sequence; the address
  // is what LocalAddress gives, the web root the executable's folder.
  void Open(const Text& address = "192.168.1.20", const Text& webRoot = "/srv/site");

  // The control named (GBK) in the window.
  template <typename T>
  T* Control(const char* gbkName) {
    T* found = window->findChild<T*>(Utf(gbkName));
    EXPECT_NE(found, nullptr) << GbkToUtf8(gbkName);
    return found;
  }

  // Fails the test where a shown control reaches outside the window's client area (or
  // the group box, for its own), or two shown controls overlap: each can be seen and
  // clicked whole. The arrows count as a control.
  void ExpectControlsApartAndInside();

  // Arms an answer for the next message box shown within a few seconds; fills seen.
  void AnswerNextMessage(Reply reply, SeenMessage* seen);
  // Arms an answer for the next folder chooser: picks folder, or cancels when it is
  // empty; fills title with the chooser's title and start, when given, with the
  // folder it opened at.
  void AnswerFolderChooser(const QString& folder, QString* title, QString* start = nullptr);

  // The serve function every connection gets: it answers "ok" and returns.
  static void ServeOk(Server& server, TcpSocket& connection);

  // Polls for the dialog of the moment until when() gives true, then stops.
  void PollForDialog(std::function<bool()> when);

  std::vector<QPointer<QTimer>> polls;
  std::optional<QtControlWindow> window;
  std::optional<Server> server;
  Text address;
  int addressAsked = 0;
  int skinAttached = 0;
  // The window's skin call goes on to this one when set (no skin otherwise).
  std::function<void(int skin)> attachSkin;
};

}  // namespace lumivo
