// The control window's events against the server, apart from how the window is
// drawn: the creation sequence, the URL refresh, the port box's arrows, 浏览's
// folder, Start with what it reads, 停止, what serving locks, the menu commands and
// the close flow with its question.
#pragma once

#include <functional>
#include <optional>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/address_key.h"
#include "qr/qr_code.h"
#include "server/control_window.h"
#include "server/server.h"
#include "window/window_menus.h"
#include "window/window_rules.h"

namespace lumivo {

// The close question's message box: OK and Cancel, with a question mark.
constexpr int kConfirmExitStyle = kStyleOkCancel + kIconQuestion;

// The drawn window as the creation sequence and the close flow need it.
class WindowFace : public ControlWindow {
 public:
  // Port box "编辑框1", its whole current text.
  virtual Text PortText() = 0;
  // Port box "编辑框1", replacing its text; raises its text-changed event as typing does.
  virtual void WritePortText(const Text& text) = 0;
  // Selects the port box's whole text and gives it the keyboard focus.
  virtual void SelectPortText() = 0;
  // Web-root box "编辑框2", its whole current text; nothing when GBK cannot hold it
  // exactly (the server would look for another folder).
  virtual std::optional<Text> WebRootText() = 0;
  // Enables and locks the controls as states says; on the window's thread.
  virtual void ApplyControls(const ControlStates& states) = 0;
  // The notification-area icon with the window's icon and caption as its tip.
  virtual void ShowTrayIcon() = 0;
  virtual void RemoveTrayIcon() = 0;
  // Web-root box "编辑框2" and URL box "编辑框3", replacing their text.
  virtual void SetWebRootText(const Text& text) = 0;
  virtual void SetUrlText(const Text& text) = 0;
  // The URL box's whole current text, also when the user edited it.
  virtual Text UrlText() = 0;
  // Shows the window 二维码 with code and address (GBK) written under it, and under that
  // note (GBK) unless it is empty, or brings it to the front with these when it is open.
  virtual void ShowAddressCode(const QrCode& code, const Text& address, const Text& note) = 0;
  // Keeps the window above all others, or lets others cover it again.
  virtual void SetAlwaysOnTop(bool onTop) = 0;
};

// What the system asks of its surroundings; tests put their own in.
struct WindowSources {
  std::function<void(int skin)> attachSkin;
  std::function<Text()> localAddress;
  std::function<Text()> defaultWebRoot;
  // Whether a web-root box text names an existing folder.
  std::function<bool(const Text& root)> isFolder = IsFolder;
  // A new key for the private address, or nothing when the system gave no random bytes.
  std::function<std::optional<Text>()> newAddressKey = NewAddressKey;
};
// The real ones: AttachSkin, LocalAddress, DefaultWebRoot, the file system and NewAddressKey.
WindowSources SystemSources();

// Runs the window's events against the server.
class WindowLogic {
 public:
  WindowLogic(WindowFace& face, Server& server, WindowSources sources = SystemSources());

  // The creation sequence: skin, tray icon, worker pool, default web root, URL,
  // slot lock, response texts, in this order.
  void Created();
  // Rebuilds the URL box from the port box and the machine's address of the moment;
  // with no address, this computer's own (kOwnAddress), and the client log says once
  // that no network was found, until one is found again. While the private address
  // is on, its key is the first segment; empty when no key could be made.
  void RefreshUrl();
  // The engine or an arrow writes the port box: it takes text, and the URL follows as
  // after typing, also when the text stays the same.
  void PortTextGiven(const Text& text);
  // An arrow of the port box was clicked, or Up or Down pressed in it: while the arrows
  // are on, the port steps one (ArrowStep) and the box shows it selected, focused.
  void ArrowClicked(Arrow arrow);
  // 浏览 gave a folder by its GBK name, empty when GBK cannot name it: the web-root box
  // takes it, or the user is told why not and the box keeps its text.
  void FolderChosen(const Text& name);
  // The Start button was clicked. A web root GBK cannot hold exactly (the server would
  // look for another folder), an empty one (every target would become a path from the
  // drive's root) and one that names no folder start nothing: the user is told why.
  // Each Start with the private address on gives it a new key.
  void StartClicked();
  // The Stop button was clicked: the server stops; the controls follow when its
  // serving has ended (ServingChanged).
  void StopClicked();
  // The server's serving began or ended (on the window's thread, with the latest
  // state): the controls Start reads are locked while it serves.
  void ServingChanged(bool serving);
  // A menu item was chosen; checked is a check item's new state.
  void MenuChosen(MenuCommand command, bool checked);
  // The menu item 列出文件夹 was switched: folders without an index page are listed
  // from the next request on. Off when the window is made; never remembered.
  void ListFoldersChosen(bool on);
  bool ListsFolders() const;
  // The menu item 允许上传 was switched: clients may put files into the shared folders
  // from the next request on. Off when the window is made; never remembered.
  void AllowUploadsChosen(bool on);
  bool AllowsUploads() const;
  // The menu item 私密地址 was switched: on, a new key (see MakeAddressKey); off, the
  // plain address serves again, from the next request on. Off when the window is
  // made; never remembered.
  void PrivateAddressChosen(bool on);
  bool PrivateAddress() const { return PrivateAddress_; }
  // The menu item 二维码 was chosen: the URL box's text as it stands, as UTF-8 (what
  // phones take a code's bytes for), becomes a QR code, with a note under it when the
  // machine has no network now; a text too long for any is refused with a message.
  void AddressCodeChosen();
  // The window asks to close: true when it may. While serving the user is asked
  // (the window no longer kept on top, so that the question shows), and OK stops.
  bool CloseRequest();
  // The window goes: every worker ends and the tray icon is removed.
  void Destroyed();

 private:
  WindowFace& Face_;
  Server& Server_;
  WindowSources Sources_;
  bool HadNetwork_ = true;  // the last refresh found an address; the first without one is logged
  bool PrivateAddress_ = false;  // the menu item 私密地址 is ticked
  ControlStates Controls_ = ControlsWhile(false);  // as last applied

  // Gives the server a new key, which the URL box shows and the client log announces;
  // the old key opens nothing from the next request on. When none can be made, the
  // server answers every request as a missing file, and the log says so.
  void MakeAddressKey();
};

}  // namespace lumivo
