// QtControlWindow: the control window drawn with Qt Widgets. It is the engine's
// ControlWindow, and binds the buttons, the arrows, the menus and the tray icon to
// the window logic and the server.
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

#include "server/server.h"
#include "window/log_feed.h"
#include "window/window_logic.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QToolButton;

namespace lumivo {
class HiddenCopyBeacon;
class QrWindow;
}

namespace lumivo {

class QtControlWindow : public QMainWindow, public WindowFace {
  Q_OBJECT

 public:
  explicit QtControlWindow(WindowSources sources = SystemSources());
  ~QtControlWindow() override;

  // Runs the creation sequence against server, then shows the window centred on
  // the screen with the keyboard focus in the port box. Call once.
  void Open(Server& server);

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

  // The URL box's text, GBK.
  Text UrlText() override;
  void ShowAddressCode(const QrCode& code, const Text& address, const Text& note) override;
  void SetAlwaysOnTop(bool onTop) override;
  // The tray icon while it is shown; null otherwise.
  QSystemTrayIcon* TrayIcon() const { return Tray_; }
  // The latest serving state the engine told; the controls follow it on the window's thread.
  bool Serving() const { return Serving_.load(); }

 signals:
  // The window let itself close: the server's workers are ended and the tray icon is
  // gone. The program ends on this.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Enter on a focused button presses it.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void Browse();
  void OpenPage();
  void HideWindow();
  void ShowWindow();
  // Wakes the window's thread to draw the queued log texts; any thread.
  void WakeLogDrawing();
  void DrawLogs();
  // Appends what feed holds to box, keeping only the lines the box can show.
  static void DrawLog(LogFeed& feed, QPlainTextEdit* box);
  // Hands the latest serving state to the window logic; on the window's thread.
  void ApplyServing();

  WindowSources Sources_;
  std::optional<WindowLogic> Logic_;
  bool Finished_ = false;
  QIcon Icon_;

  QLineEdit* PortBox_ = nullptr;
  QLineEdit* WebRootBox_ = nullptr;
  QLineEdit* UrlBox_ = nullptr;
  QPushButton* StartButton_ = nullptr;
  QPushButton* StopButton_ = nullptr;
  QPushButton* TrayButton_ = nullptr;
  QPushButton* BrowseButton_ = nullptr;
  QPushButton* OpenPageButton_ = nullptr;
  QToolButton* UpArrow_ = nullptr;
  QToolButton* DownArrow_ = nullptr;
  QPlainTextEdit* ClientLog_ = nullptr;
  QPlainTextEdit* RequestLog_ = nullptr;
  QSystemTrayIcon* Tray_ = nullptr;
  QrWindow* QrWindow_ = nullptr;  // made when first asked for
  // Lets a new start of the program find this copy while it is hidden in the tray.
  std::unique_ptr<HiddenCopyBeacon> Beacon_;

  // What workers hand over, drawn on the window's thread.
  LogFeed ClientFeed_;
  LogFeed RequestFeed_;
  QTimer LogTimer_;
  HiddenLogPace HiddenLogPace_;
  // The latest serving state the engine told.
  std::atomic<bool> Serving_{false};
};

}  // namespace lumivo
