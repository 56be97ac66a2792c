// The Win32 window tests' fixture: a real control window bound to a real server,
// the system's dialogs answered by hooks, and helpers to pump the window's
// messages until a condition holds.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gbk_convert.h"
#include "net/tcp_socket.h"
#include "server/server.h"
#include "window/win32/control_window.h"

namespace lumivo {

// One message box as the window asked for it.
struct SeenMessage {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  UINT type;
};

// One folder chooser as the window asked for it.
struct SeenChooser {
  HWND owner;
  bool hasRoot;
  bool hasDisplayName;
  std::wstring title;
  UINT flags;
  bool hasCallback;
};

// One shell call as the window made it.
struct SeenShell {
  HWND owner;
  std::wstring verb, file, parameters, directory;
  INT show;
};

// Handles the window's messages until done() holds or the limit passes; true when it held.
bool PumpUntil(Win32ControlWindow* window, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30));
// Handles the messages waiting now.
void Pump(Win32ControlWindow* window);

// A control's text, wide and as GBK.
std::wstring WideText(HWND control);
inline Text GbkText(HWND control) { return WideToGbk(WideText(control)); }

class Win32WindowFixture : public ::testing::Test {
 protected:
  Win32WindowFixture();
  ~Win32WindowFixture() override;

  // Makes the window and its server (serving files) and runs the creation sequence.
  void Open(const Text& address = "192.168.1.20", const Text& webRoot = "C:\\site");
  HWND Control(const char* gbkName) { return window->Control(gbkName); }
  // Fails the test where a shown control reaches outside the window's client area (or
  // the group box, for its own), or two shown controls overlap: each can be seen and
  // clicked whole. The arrows count as a control.
  void ExpectControlsApartAndInside();

  // A user's actions, as the messages they send.
  void Click(const char* buttonName);        // a mouse click on the button
  void Type(const char* boxName, const std::wstring& characters);  // WM_CHAR per character
  void Key(UINT virtualKey, bool shift = false);  // a key pressed and released on the focused control
  void WriteBox(const char* boxName, const std::wstring& text);  // the box's whole text replaced

  // A port of 20000-23999 that nothing listens on at the moment.
  std::uint16_t FreePort();
  // The body of GET target from 127.0.0.1:port, or nullopt when the exchange failed.
  std::optional<Bytes> Get(std::uint16_t port, const Text& target);
  bool Connects(std::uint16_t port);

  WinsockInit network;
  std::optional<Win32ControlWindow> window;
  std::optional<Server> server;
  Text address;
  int addressAsked = 0;
  int skinAttached = 0;
  // The window's skin call goes on to this one when set (no skin otherwise).
  std::function<void(int skin)> attachSkin;
  int closedCalls = 0;

  // What the hooks saw, and how they answer.
  static std::vector<SeenMessage> messages;
  static std::deque<int> answers;  // IDOK when empty
  static std::vector<SeenChooser> choosers;
  static std::wstring chosenFolder;  // empty: the chooser is cancelled
  static std::vector<SeenShell> shellCalls;
  static bool highContrast;  // what the system reports for SPI_GETHIGHCONTRAST

 private:
  static int WINAPI FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
  static PIDLIST_ABSOLUTE WINAPI FakeBrowse(LPBROWSEINFOW info);
  static HINSTANCE WINAPI FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                           LPCWSTR directory, INT show);
  static BOOL WINAPI FakeSystemParameters(UINT action, UINT size, PVOID value, UINT change);
};

}  // namespace lumivo
