// Win32ControlWindow: the control window made with the Windows API itself (wide
// characters, no framework). It is the engine's ControlWindow, and binds the
// buttons, the arrows, the menus and the notification-area icon to the window
// logic and the server.
#pragma once

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>

#include "server/server.h"
#include "window/log_feed.h"
#include "window/win32/dpi.h"
#include "window/win32/qr_window.h"
#include "window/window_logic.h"
#include "window/window_menus.h"
#include "window/window_texts.h"

namespace lumivo {

// The system's dialogs, the shell and the display settings as the window calls them;
// tests put their own in.
struct Win32Calls {
  int(WINAPI* messageBox)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) = MessageBoxW;
  PIDLIST_ABSOLUTE(WINAPI* browseForFolder)(LPBROWSEINFOW info) = SHBrowseForFolderW;
  HINSTANCE(WINAPI* shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                  INT show) = ShellExecuteW;
  BOOL(WINAPI* systemParametersInfo)(UINT action, UINT size, PVOID value, UINT change) = SystemParametersInfoW;
};

// Messages of the window's own, and the identifiers of its parts.
constexpr UINT kTrayMessage = WM_APP + 1;   // the notification-area icon's mouse actions
constexpr UINT kLogWakeMessage = WM_APP + 2;  // a worker queued log text
constexpr UINT kServingMessage = WM_APP + 3;  // a worker ended the serving
constexpr UINT kRunMessage = WM_APP + 4;   // runs a function on the window's thread
// Another start of the program asks a copy hidden in the notification area to show
// itself; the copy answers kShowMessage when it did.
constexpr UINT kShowMessage = WM_APP + 5;
constexpr UINT_PTR kLogTimer = 1;
// How long taking the notification-area icon away may hold the window's thread.
constexpr int kTrayLeaveMs = 300;
constexpr UINT kTrayIconId = 1;
constexpr int kFirstControlId = 100;       // kControls[i] has the id kFirstControlId + i
constexpr int kArrowsId = 99;              // the port box's up-down arrows
constexpr int kIconResourceId = 1;          // the program's icon in its resources

class Win32ControlWindow : public WindowFace {
 public:
  explicit Win32ControlWindow(WindowSources sources = SystemSources(), Win32Calls calls = Win32Calls());
  ~Win32ControlWindow() override;
  Win32ControlWindow(const Win32ControlWindow&) = delete;
  Win32ControlWindow& operator=(const Win32ControlWindow&) = delete;

  // Makes the window, runs the creation sequence against server and shows it
  // centred with the keyboard focus in the port box; false when the window could
  // not be made. Call once.
  bool Open(Server& server);
  // Shows the window of another copy of the program that is hidden in the notification
  // area and gives it the foreground: true when there was one.
  static bool ShowHiddenCopy();
  // Called once the window is destroyed (the program ends on it).
  void OnClosed(std::function<void()> closed) { Closed_ = std::move(closed); }

  // Keyboard moves between the controls (Tab, Shift+Tab, Enter on a button); the
  // message loop offers it every message first: true when it took it.
  bool RouteKey(const MSG& message);

  // The engine's view (any thread for the logs and the serving; the rest is
  // carried over to the window's thread when called from elsewhere).
  void SetPortText(const Text& text) override;
  void ServingChanged(bool serving) override;
  void AppendClientLog(const Text& text) override;
  void AppendRequestLog(const Text& text) override;
  int ShowMessage(const Text& text, int style) override;

  // The window logic's view.
  Text PortText() override;
  void WritePortText(const Text& text) override;
  void SelectPortText() override;
  std::optional<Text> WebRootText() override;
  void ApplyControls(const ControlStates& states) override;
  void ShowTrayIcon() override;
  void RemoveTrayIcon() override;
  void SetWebRootText(const Text& text) override;
  void SetUrlText(const Text& text) override;
  Text UrlText() override;
  void ShowAddressCode(const QrCode& code, const Text& address, const Text& note) override;
  void SetAlwaysOnTop(bool onTop) override;

  HWND Handle() const { return Window_; }
  // The control named (GBK) in kControls; null when there is none.
  HWND Control(const char* gbkName) const;
  HWND Arrows() const { return Arrows_; }
  // Whether the notification-area icon is in place.
  bool TrayIconShown() const { return TrayShown_; }
  // The window 二维码; its handle is null while it is not open.
  const Win32QrWindow& QrWindow() const { return QrWindow_; }
  // The latest serving state the engine told; the controls follow it on the window's thread.
  bool Serving() const { return Serving_.load(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK PortBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self);
  static LRESULT CALLBACK GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR self);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message.
  void OnCreate();
  void OnCommand(int id, int code);
  LRESULT OnNotify(const NMHDR& header);
  void OnTray(UINT mouse);
  LRESULT OnShowAsked();
  void OnClose();
  void OnDestroy();
  void OnActivate(bool active);
  void OnTimer();
  void OnLogWake();
  void OnDpiChanged(int dpi, const RECT& suggested);
  // Starts the log timer unless it runs; false when it cannot run.
  bool ArmLogTimer();

  void BuildControls();
  // Places, sizes and the font of every control at Dpi_.
  void LayOut();
  // Gives the window its size at Dpi_ (the 96-dpi one scaled, grown where the frame and
  // the menu bar take more than their share) with its top-left corner at topLeft, or
  // in the middle of the screen without one.
  void SizeWindow(std::optional<POINT> topLeft);
  void BuildMenus();
  // A menu item was chosen: a check item turns over, and the logic carries the command out.
  void MenuItemChosen(const MenuItem& item);
  void Browse();
  void OpenPage();
  void HideWindow();
  void ShowWindowAgain();
  // Hands the latest serving state to the window logic.
  void ApplyServing();
  void DrawLogs();
  void MoveFocus(bool backwards);
  // Runs f on the window's thread, waiting for it when called from another thread;
  // from another thread nothing runs once the window's destruction has begun.
  void OnWindowThread(const std::function<void()>& f);
  // Posts message to the window for a worker, unless its destruction has begun.
  void WakeWindow(UINT message);
  // The window's destruction begins: from now on no worker reaches its handle.
  void LetGoOfWorkers();

  WindowSources Sources_;
  Win32Calls Calls_;
  std::optional<WindowLogic> Logic_;
  std::function<void()> Closed_;
  DWORD Thread_ = 0;
  HWND Window_ = nullptr;
  HWND Controls_[std::size(kControls)] = {};
  HWND Arrows_ = nullptr;
  HWND SavedFocus_ = nullptr;
  HFONT Font_ = nullptr;
  int Dpi_ = kBaseDpi;  // the density the window is laid out for
  HICON BigIcon_ = nullptr;
  HICON SmallIcon_ = nullptr;
  UINT TaskbarCreated_ = 0;
  bool TrayShown_ = false;  // the icon is in the notification area
  bool LogTimerOn_ = false;
  Win32QrWindow QrWindow_;

  // What workers hand over, drawn on the window's thread.
  LogFeed ClientFeed_;
  LogFeed RequestFeed_;
  HiddenLogPace HiddenLogPace_;
  // The latest serving state the engine told.
  std::atomic<bool> Serving_{false};
  // The handle as other threads may use it: set when the window is made, cleared under
  // the lock before the window starts going (Window_ itself is the window thread's), so
  // a worker either posts to a live window or drops its call.
  std::mutex WorkerHandleLock_;
  HWND WorkerHandle_ = nullptr;
  bool Destroying_ = false;  // the window's thread has begun the destruction
};

}  // namespace lumivo
