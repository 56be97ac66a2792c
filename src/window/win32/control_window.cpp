#include "window/win32/control_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file_sys.h"
#include "base/gbk_convert.h"
#include "window/win32/dpi.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {

namespace {

constexpr wchar_t kClassName[] = L"LumivoControlWindow";
constexpr wchar_t kTaskbarCreated[] = L"TaskbarCreated";
// A fixed frame with the system menu and a minimize button, no maximize button.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// The longest path the system can hand back, terminating zero included.
constexpr DWORD kFullPathLength = 32768;
// Subclass ids of the port box's filter and the group box's forwarding.
constexpr UINT_PTR kPortFilterId = 1;
constexpr UINT_PTR kGroupForwardId = 2;

std::wstring TextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

bool IsOfClass(HWND window, const wchar_t* className) {
  return window && _wcsicmp(ClassOf(window).c_str(), className) == 0;
}

// The window class and the styles of one kind of control.
struct ControlStyle {
  const wchar_t* className;
  DWORD style;
  DWORD exStyle;
};

ControlStyle StyleOf(const ControlPlace& place) {
  const bool portBox = std::string_view(place.name) == kPortBoxName;
  switch (place.kind) {
    case ControlKind::GroupBox:
      // A container whose controls the keyboard reaches.
      return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case ControlKind::Label:
      return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::LineEdit:
      return {L"EDIT", static_cast<DWORD>(WS_TABSTOP | ES_AUTOHSCROLL | (portBox ? ES_CENTER : ES_LEFT)), WS_EX_CLIENTEDGE};
    case ControlKind::Button:
      return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ControlKind::MultiLineEdit:
      return {L"EDIT", WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, WS_EX_CLIENTEDGE};
  }
  return {L"STATIC", 0, 0};
}

// Where a control sits at dpi, in its container's client area. The layout is scaled in
// window terms, so that the group box's controls and the window's own stay lined up
// (编辑框6 exactly over 编辑框4) at every scale.
RECT ScaledPlace(const ControlPlace& place, int dpi) {
  const ControlPlace& group = kControls[0];
  const int originX = place.container == Container::GroupBox ? group.x : 0;
  const int originY = place.container == Container::GroupBox ? group.y : 0;
  const int left = ScaleToDpi(originX, dpi), top = ScaleToDpi(originY, dpi);
  return {ScaleToDpi(originX + place.x, dpi) - left, ScaleToDpi(originY + place.y, dpi) - top,
          ScaleToDpi(originX + place.x + place.width, dpi) - left,
          ScaleToDpi(originY + place.y + place.height, dpi) - top};
}

// The client area the whole layout needs at dpi.
SIZE LayoutExtent(int dpi) {
  SIZE extent{0, 0};
  for (const ControlPlace& place : kControls) {
    if (place.container != Container::Window) continue;  // the group box holds the others
    const RECT at = ScaledPlace(place, dpi);
    extent.cx = std::max<LONG>(extent.cx, at.right);
    extent.cy = std::max<LONG>(extent.cy, at.bottom);
  }
  return extent;
}

// Where control i is made: its place in kControls, except that a label whose box lies in
// another container is made in the box's container, at the same place on the screen.
// Screen readers name a box by the label just before it among its siblings.
ControlPlace BuiltPlace(std::size_t i) {
  ControlPlace place = kControls[i];
  if (place.kind != ControlKind::Label || i + 1 >= std::size(kControls)) return place;
  const Container boxIn = kControls[i + 1].container;
  if (place.container == boxIn) return place;
  const ControlPlace& group = kControls[0];
  const int toWindow = boxIn == Container::Window ? 1 : -1;
  place.x += toWindow * group.x;
  place.y += toWindow * group.y;
  place.container = boxIn;
  return place;
}

// Takes the notification-area icon named by data (a NOTIFYICONDATAW it then frees) away.
DWORD WINAPI RemoveTrayIconOf(LPVOID data) {
  std::unique_ptr<NOTIFYICONDATAW> icon(static_cast<NOTIFYICONDATAW*>(data));
  Shell_NotifyIconW(NIM_DELETE, icon.get());
  return 0;
}

Win32ControlWindow* SelfOf(HWND window) {
  return reinterpret_cast<Win32ControlWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// The program's icon at one size: the image of that size from the resources, or the system's.
HICON LoadAppIcon(int size) {
  auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                            size, size, LR_DEFAULTCOLOR | LR_SHARED));
  return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

}  // namespace

Win32ControlWindow::Win32ControlWindow(WindowSources sources, Win32Calls calls)
    : Sources_(std::move(sources)), Calls_(calls) {}

Win32ControlWindow::~Win32ControlWindow() {
  // A window still open when its object goes was not closed by the user: the server
  // may be gone already, so the close flow does not run, only the window goes.
  Logic_.reset();
  Closed_ = nullptr;
  RemoveTrayIcon();
  if (Window_) DestroyWindow(Window_);
  if (Font_) DeleteObject(Font_);
  // The icons are shared ones (LR_SHARED): the system frees them.
}

bool Win32ControlWindow::Open(Server& server) {
  Thread_ = GetCurrentThreadId();
  // In high contrast the system's own colours must show: the window goes without its
  // skin, as when the skin cannot be attached.
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof(contrast);
  if (Calls_.systemParametersInfo(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON)) {
    Sources_.attachSkin = [](int) {};
  }
  Logic_.emplace(*this, server, Sources_);

  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  BigIcon_ = LoadAppIcon(GetSystemMetrics(SM_CXICON));
  SmallIcon_ = LoadAppIcon(GetSystemMetrics(SM_CXSMICON));
  TaskbarCreated_ = RegisterWindowMessageW(kTaskbarCreated);

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = BigIcon_;
  windowClass.hIconSm = SmallIcon_;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

  // Made at the system's density; SizeWindow then gives it the size for its own.
  const int dpi = SystemDpi();
  const int width = ScaleToDpi(kWindowWidth, dpi), height = ScaleToDpi(kWindowHeight, dpi);
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  // The creation sequence runs inside, in WM_CREATE.
  if (!CreateWindowExW(0, kClassName, GbkToWide(kWindowCaption).c_str(), kWindowStyle, left, top, width, height,
                       nullptr, nullptr, GetModuleHandleW(nullptr), this)) {
    return false;
  }
  SizeWindow(std::nullopt);
  ShowWindow(Window_, SW_SHOW);
  UpdateWindow(Window_);
  SetForegroundWindow(Window_);
  SetFocus(Control(kPortBoxName));
  return true;
}

HWND Win32ControlWindow::Control(const char* gbkName) const {
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (std::string_view(kControls[i].name) == gbkName) return Controls_[i];
  }
  return nullptr;
}

// ---- The window procedure: one handler per message.

LRESULT CALLBACK Win32ControlWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32ControlWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->Window_ = window;
    std::lock_guard<std::mutex> hold(self->WorkerHandleLock_);
    self->WorkerHandle_ = window;
  }
  Win32ControlWindow* self = SelfOf(window);
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32ControlWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_NOTIFY:
      return OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case kTrayMessage:
      OnTray(LOWORD(lParam));
      return 0;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kLogTimer) OnTimer();
      return 0;
    case kLogWakeMessage:
      OnLogWake();
      return 0;
    case kServingMessage:
      ApplyServing();
      return 0;
    case kShowMessage:
      return OnShowAsked();
    case kRunMessage:
      // A call sent just before the destruction began finds a window that is going: dropped.
      if (!Destroying_) (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_NCDESTROY: {
      HWND window = Window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      Window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      // The notification area came (back): the icon goes into it again.
      if (message == TaskbarCreated_ && TaskbarCreated_ != 0) {
        if (TrayShown_) {
          TrayShown_ = false;
          ShowTrayIcon();
        }
        return 0;
      }
      return DefWindowProcW(Window_, message, wParam, lParam);
  }
}

void Win32ControlWindow::OnCreate() {
  Dpi_ = WindowDpi(Window_);
  BuildMenus();
  BuildControls();
  Logic_->Created();
}

void Win32ControlWindow::OnCommand(int id, int code) {
  if (const MenuItem* item = MenuItemWithId(id)) {
    if (Logic_) MenuItemChosen(*item);
    return;
  }
  const int index = id - kFirstControlId;
  if (index < 0 || index >= static_cast<int>(std::size(kControls))) return;
  const std::string_view name = kControls[index].name;
  if (name == kPortBoxName) {
    if (code == EN_CHANGE && Logic_) Logic_->RefreshUrl();
    return;
  }
  if (code != BN_CLICKED) return;
  // BM_CLICK from another program (or Wine) reaches a disabled button too; a person cannot click it.
  if (!IsWindowEnabled(Control(kControls[index].name))) return;
  if (name == kStartButtonName && Logic_) Logic_->StartClicked();
  if (name == kStopButtonName && Logic_) Logic_->StopClicked();
  if (name == kBrowseButtonName) Browse();
  if (name == kOpenPageButtonName) OpenPage();
  if (name == kTrayButtonName) HideWindow();
}

LRESULT Win32ControlWindow::OnNotify(const NMHDR& header) {
  if (header.idFrom != kArrowsId || header.code != UDN_DELTAPOS) return 0;
  const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
  if (Logic_) Logic_->ArrowClicked(change.iDelta > 0 ? Arrow::Up : Arrow::Down);
  // The arrows keep no number of their own: the box's text is the number.
  return TRUE;
}

void Win32ControlWindow::OnTray(UINT mouse) {
  if (mouse == WM_LBUTTONUP || mouse == WM_LBUTTONDBLCLK || mouse == WM_RBUTTONUP) ShowWindowAgain();
}

LRESULT Win32ControlWindow::OnShowAsked() {
  // Only a window hidden in the notification area answers: another start then ends.
  if (IsWindowVisible(Window_) || !TrayShown_) return 0;
  ShowWindowAgain();
  return kShowMessage;
}

void Win32ControlWindow::OnClose() {
  if (Logic_ && !Logic_->CloseRequest()) return;
  LetGoOfWorkers();
  DestroyWindow(Window_);
}

void Win32ControlWindow::LetGoOfWorkers() {
  Destroying_ = true;
  std::lock_guard<std::mutex> hold(WorkerHandleLock_);
  WorkerHandle_ = nullptr;
}

void Win32ControlWindow::OnDestroy() {
  LetGoOfWorkers();
  if (LogTimerOn_) KillTimer(Window_, kLogTimer);
  LogTimerOn_ = false;
  if (Logic_) Logic_->Destroyed();
  Logic_.reset();
  if (Closed_) Closed_();
}

void Win32ControlWindow::OnActivate(bool active) {
  // The keyboard focus comes back to the control that had it when the window went to the background.
  if (!active) {
    HWND focus = GetFocus();
    if (focus && IsChild(Window_, focus)) SavedFocus_ = focus;
    return;
  }
  HWND target = SavedFocus_ && IsWindowEnabled(SavedFocus_) ? SavedFocus_ : Control(kPortBoxName);
  if (target) SetFocus(target);
}

void Win32ControlWindow::OnTimer() {
  KillTimer(Window_, kLogTimer);
  LogTimerOn_ = false;
  DrawLogs();
}

void Win32ControlWindow::OnLogWake() {
  if (LogTimerOn_) return;
  if (!ArmLogTimer()) DrawLogs();
}

void Win32ControlWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  // The window went to a screen of another scale: everything is drawn again at its density.
  if (dpi <= 0) return;
  Dpi_ = dpi;
  LayOut();
  SizeWindow(POINT{suggested.left, suggested.top});
  RedrawWindow(Window_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool Win32ControlWindow::ArmLogTimer() {
  if (!LogTimerOn_) LogTimerOn_ = SetTimer(Window_, kLogTimer, kLogDrawIntervalMs, nullptr) != 0;
  return LogTimerOn_;
}

// ---- Building the window.

void Win32ControlWindow::BuildMenus() {
  HMENU bar = CreateMenu();
  for (const Menu& entry : kMenus) {
    HMENU menu = CreatePopupMenu();
    for (const MenuItem& item : entry.items)
      AppendMenuW(menu, MF_STRING | MF_UNCHECKED, static_cast<UINT_PTR>(item.id), GbkToWide(item.text).c_str());
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), GbkToWide(entry.title).c_str());
  }
  // The window owns the menu bar from here on and destroys it with itself.
  SetMenu(Window_, bar);
}

void Win32ControlWindow::BuildControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  HWND group = nullptr;
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    const ControlPlace place = BuiltPlace(i);
    const ControlStyle style = StyleOf(place);
    HWND parent = place.container == Container::GroupBox ? group : Window_;
    const DWORD shown = place.shown ? WS_VISIBLE : 0;
    const RECT at = ScaledPlace(place, Dpi_);
    HWND control = CreateWindowExW(style.exStyle, style.className, GbkToWide(place.text).c_str(),
                                   WS_CHILD | shown | style.style, at.left, at.top, at.right - at.left,
                                   at.bottom - at.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance,
                                   nullptr);
    Controls_[i] = control;
    if (!control) continue;
    if (place.kind == ControlKind::GroupBox) {
      group = control;
      SetWindowSubclass(control, GroupBoxProc, kGroupForwardId, reinterpret_cast<DWORD_PTR>(this));
    }
    // No length limit (0 gives the largest the control allows).
    if (place.kind == ControlKind::LineEdit || place.kind == ControlKind::MultiLineEdit) {
      SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    }
  }

  HWND port = Control(kPortBoxName);
  SetWindowSubclass(port, PortBoxProc, kPortFilterId, reinterpret_cast<DWORD_PTR>(this));
  Arrows_ = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, GetParent(port),
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kArrowsId)), instance, nullptr);
  SendMessageW(Arrows_, UDM_SETRANGE32, kArrowLowest, kArrowHighest);
  LayOut();
}

void Win32ControlWindow::LayOut() {
  HFONT font = MessageFont(Dpi_);
  HFONT shown = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (std::size_t i = 0; i < std::size(kControls); ++i) {
    if (!Controls_[i]) continue;
    const RECT at = ScaledPlace(BuiltPlace(i), Dpi_);
    SetWindowPos(Controls_[i], nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(Controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(shown), TRUE);
  }
  // The old font goes once no control draws with it.
  if (Font_) DeleteObject(Font_);
  Font_ = font;
  // The arrow pair against the port box's right edge, outside it, as high as the box; the
  // control picks a width of its own when made, so it is set here.
  HWND port = Control(kPortBoxName);
  if (!Arrows_ || !port) return;
  RECT box;
  GetWindowRect(port, &box);
  MapWindowPoints(nullptr, GetParent(port), reinterpret_cast<POINT*>(&box), 2);
  SetWindowPos(Arrows_, nullptr, box.right, box.top, ScaleToDpi(kArrowsWidth, Dpi_), box.bottom - box.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32ControlWindow::SizeWindow(std::optional<POINT> topLeft) {
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  int width = ScaleToDpi(kWindowWidth, Dpi_), height = ScaleToDpi(kWindowHeight, Dpi_);
  SetWindowPos(Window_, nullptr, 0, 0, width, height, flags | SWP_NOMOVE);
  // A frame or a menu bar that grew by more than the scale would push the layout out of
  // the client area: the window grows by that much.
  RECT client;
  GetClientRect(Window_, &client);
  const SIZE extent = LayoutExtent(Dpi_);
  width += std::max<LONG>(0, extent.cx - client.right);
  height += std::max<LONG>(0, extent.cy - client.bottom);
  const POINT at = topLeft ? *topLeft
                           : POINT{(GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                   (GetSystemMetrics(SM_CYSCREEN) - height) / 2};
  SetWindowPos(Window_, nullptr, at.x, at.y, width, height, flags);
}

// The group box hands what its controls report on to the window.
LRESULT CALLBACK Win32ControlWindow::GroupBoxProc(HWND group, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                  DWORD_PTR self) {
  auto* window = reinterpret_cast<Win32ControlWindow*>(self);
  if ((message == WM_COMMAND || message == WM_NOTIFY) && window->Window_) {
    return SendMessageW(window->Window_, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(group, GroupBoxProc, kGroupForwardId);
  return DefSubclassProc(group, message, wParam, lParam);
}

// The port box takes, of the typed printable characters, only digits and '-'; Up and
// Down step the port as the arrows do.
LRESULT CALLBACK Win32ControlWindow::PortBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR self) {
  if (message == WM_CHAR && !PortKeyAccepted(static_cast<char32_t>(wParam))) return 0;
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && GetKeyState(VK_SHIFT) >= 0 &&
      GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0) {
    auto* window = reinterpret_cast<Win32ControlWindow*>(self);
    if (window->Logic_) window->Logic_->ArrowClicked(wParam == VK_UP ? Arrow::Up : Arrow::Down);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, PortBoxProc, kPortFilterId);
  return DefSubclassProc(box, message, wParam, lParam);
}

// ---- The keyboard.

bool Win32ControlWindow::RouteKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || !Window_) return false;
  if (message.hwnd != Window_ && !IsChild(Window_, message.hwnd)) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  if (message.wParam == VK_TAB) {
    MoveFocus(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  if (message.wParam == VK_RETURN && IsOfClass(message.hwnd, L"Button") && IsChild(Window_, message.hwnd)) {
    const int id = GetDlgCtrlID(message.hwnd);
    SendMessageW(GetParent(message.hwnd), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(message.hwnd));
    return true;
  }
  return false;
}

void Win32ControlWindow::MoveFocus(bool backwards) {
  constexpr int count = static_cast<int>(std::size(kTabOrder));
  HWND focus = GetFocus();
  int at = -1;
  for (int i = 0; i < count; ++i) {
    if (Control(kTabOrder[i]) == focus) at = i;
  }
  if (at < 0) at = backwards ? 0 : count - 1;
  for (int step = 1; step <= count; ++step) {
    const int next = ((at + (backwards ? -step : step)) % count + count) % count;
    HWND control = Control(kTabOrder[next]);
    if (!control || !IsWindowEnabled(control) || !IsWindowVisible(control)) continue;
    SetFocus(control);
    // A one-line box reached by the keyboard shows its whole text selected.
    if (IsOfClass(control, L"Edit") && !(GetWindowLongW(control, GWL_STYLE) & ES_MULTILINE)) {
      SendMessageW(control, EM_SETSEL, 0, -1);
    }
    return;
  }
}

// ---- The engine's view.

void Win32ControlWindow::OnWindowThread(const std::function<void()>& f) {
  if (GetCurrentThreadId() == Thread_) {
    f();
    return;
  }
  HWND window;
  {
    std::lock_guard<std::mutex> hold(WorkerHandleLock_);
    window = WorkerHandle_;
  }
  // Not sent under the lock: the window's thread takes it when its destruction begins.
  // A window that goes meanwhile drops the call (kRunMessage), or the send fails.
  if (window) SendMessageW(window, kRunMessage, 0, reinterpret_cast<LPARAM>(&f));
}

void Win32ControlWindow::WakeWindow(UINT message) {
  std::lock_guard<std::mutex> hold(WorkerHandleLock_);
  if (WorkerHandle_) PostMessageW(WorkerHandle_, message, 0, 0);
}

Text Win32ControlWindow::PortText() {
  Text text;
  OnWindowThread([&] { text = WideToGbk(TextOf(Control(kPortBoxName))); });
  return text;
}

void Win32ControlWindow::SetPortText(const Text& text) {
  OnWindowThread([&] {
    if (Logic_) {
      Logic_->PortTextGiven(text);
    } else {
      WritePortText(text);
    }
  });
}

void Win32ControlWindow::WritePortText(const Text& text) {
  OnWindowThread([&] { SetWindowTextW(Control(kPortBoxName), GbkToWide(text).c_str()); });
}

void Win32ControlWindow::SelectPortText() {
  OnWindowThread([&] {
    HWND port = Control(kPortBoxName);
    SendMessageW(port, EM_SETSEL, 0, -1);
    SendMessageW(port, EM_SCROLLCARET, 0, 0);
    SetFocus(port);
  });
}

std::optional<Text> Win32ControlWindow::WebRootText() {
  std::optional<Text> text;
  OnWindowThread([&] {
    bool exact = true;
    Text gbk = WideToGbk(TextOf(Control(kWebRootBoxName)), &exact);
    if (exact) text = std::move(gbk);
  });
  return text;
}

void Win32ControlWindow::SetWebRootText(const Text& text) {
  OnWindowThread([&] { SetWindowTextW(Control(kWebRootBoxName), GbkToWide(text).c_str()); });
}

void Win32ControlWindow::SetUrlText(const Text& text) {
  OnWindowThread([&] { SetWindowTextW(Control(kUrlBoxName), GbkToWide(text).c_str()); });
}

Text Win32ControlWindow::UrlText() {
  Text text;
  OnWindowThread([&] { text = WideToGbk(TextOf(Control(kUrlBoxName))); });
  return text;
}

void Win32ControlWindow::ShowAddressCode(const QrCode& code, const Text& address, const Text& note) {
  OnWindowThread([&] { QrWindow_.Show(Window_, code, GbkToWide(address), GbkToWide(note)); });
}

void Win32ControlWindow::ServingChanged(bool serving) {
  Serving_.store(serving);
  // The controls take the latest state on the window's thread; the worker does not wait.
  if (GetCurrentThreadId() == Thread_) {
    ApplyServing();
  } else {
    WakeWindow(kServingMessage);
  }
}

void Win32ControlWindow::ApplyServing() {
  if (Logic_) Logic_->ServingChanged(Serving_.load());
}

void Win32ControlWindow::ApplyControls(const ControlStates& states) {
  const std::pair<const char*, bool> buttons[] = {{kStartButtonName, states.startEnabled},
                                                  {kStopButtonName, states.stopEnabled},
                                                  {kBrowseButtonName, states.browseEnabled}};
  for (auto [name, enabled] : buttons) {
    HWND button = Control(name);
    if (!button) continue;
    // A disabled button cannot keep the keyboard: it goes on to the next control.
    if (!enabled && GetFocus() == button) MoveFocus(false);
    EnableWindow(button, enabled);
  }
  // Read-only rather than disabled: the address stays selectable for copying.
  for (const char* box : {kPortBoxName, kWebRootBoxName})
    SendMessageW(Control(box), EM_SETREADONLY, !states.settingsEditable, 0);
  if (Arrows_) EnableWindow(Arrows_, states.arrowsEnabled);
}

void Win32ControlWindow::AppendClientLog(const Text& text) {
  if (ClientFeed_.Push(text)) WakeWindow(kLogWakeMessage);
}

void Win32ControlWindow::AppendRequestLog(const Text& text) {
  if (RequestFeed_.Push(text)) WakeWindow(kLogWakeMessage);
}

void Win32ControlWindow::DrawLogs() {
  for (auto [feed, name] : {std::pair{&ClientFeed_, kClientLogName}, std::pair{&RequestFeed_, kRequestLogName}}) {
    HWND box = Control(name);
    // Nobody reads the hidden box while it fills: its texts wait for their turn (no
    // worker wakes the window for a feed that holds some, so the timer is kept on).
    if (box && !IsWindowVisible(box) && !HiddenLogPace_.Due() && ArmLogTimer()) continue;
    const std::vector<Text> texts = feed->TakeAll();
    if (texts.empty() || !box) continue;
    const LogBatch batch = LogTail(texts, "\r\n");
    const std::wstring lines = GbkToWide(batch.lines);
    if (batch.replaces) {
      SetWindowTextW(box, lines.c_str());
    } else {
      // Appending goes to the end of the text and scrolls there, wherever the caret was.
      const int end = GetWindowTextLengthW(box);
      SendMessageW(box, EM_SETSEL, end, end);
      SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(lines.c_str()));
    }
    // Only the latest lines stay.
    const LRESULT lineCount = SendMessageW(box, EM_GETLINECOUNT, 0, 0);
    const int excess = LinesBeyondTail(static_cast<int>(lineCount));
    if (excess > 0) {
      const LRESULT cut = SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(excess), 0);
      SendMessageW(box, EM_SETSEL, 0, cut);
      SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
    }
    const int end = GetWindowTextLengthW(box);
    SendMessageW(box, EM_SETSEL, end, end);
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
  }
}

int Win32ControlWindow::ShowMessage(const Text& text, int style) {
  int answer = kAnswerCancel;
  OnWindowThread([&] {
    // No owner window; the whole program waits for the answer.
    const int pressed = Calls_.messageBox(nullptr, GbkToWide(text).c_str(), GbkToWide(kMessageCaption).c_str(),
                                          static_cast<UINT>(style) | MB_TASKMODAL);
    // IDOK (1) reads 0, IDCANCEL (2) reads 1, and so on; a box that could not be shown counts as Cancel.
    answer = pressed > 0 ? pressed - 1 : kAnswerCancel;
  });
  return answer;
}

void Win32ControlWindow::SetAlwaysOnTop(bool onTop) {
  OnWindowThread([&] {
    SetWindowPos(Window_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  });
}

void Win32ControlWindow::ShowTrayIcon() {
  if (TrayShown_ || !Window_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = Window_;
  icon.uID = kTrayIconId;
  icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  icon.uCallbackMessage = kTrayMessage;
  icon.hIcon = SmallIcon_;
  const std::wstring tip = GbkToWide(kWindowCaption);
  tip.copy(icon.szTip, std::size(icon.szTip) - 1);
  TrayShown_ = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
}

void Win32ControlWindow::RemoveTrayIcon() {
  if (!TrayShown_ || !Window_) return;
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = Window_;
  icon.uID = kTrayIconId;
  TrayShown_ = false;
  // The notification area may take its time to answer (under Wine on a display without
  // a window manager, 2 s while it hides its own window as the last icon goes), and the
  // icon goes at the close: the window waits only so long, then the program ends anyway.
  auto handed = std::make_unique<NOTIFYICONDATAW>(icon);
  HANDLE remover = CreateThread(nullptr, 0, RemoveTrayIconOf, handed.get(), 0, nullptr);
  if (!remover) {
    Shell_NotifyIconW(NIM_DELETE, &icon);
    return;
  }
  handed.release();  // the thread frees it
  WaitForSingleObject(remover, kTrayLeaveMs);
  CloseHandle(remover);
}

// ---- The buttons.

void Win32ControlWindow::MenuItemChosen(const MenuItem& item) {
  bool checked = false;
  if (item.checkable) {
    HMENU bar = GetMenu(Window_);
    checked = !(GetMenuState(bar, static_cast<UINT>(item.id), MF_BYCOMMAND) & MF_CHECKED);
    CheckMenuItem(bar, static_cast<UINT>(item.id), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
  Logic_->MenuChosen(item.command, checked);
}

void Win32ControlWindow::Browse() {
  const std::wstring title = GbkToWide(kBrowseTitle);
  BROWSEINFOW info{};
  info.hwndOwner = Window_;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE chosen = Calls_.browseForFolder(&info);
  if (!chosen) return;
  std::vector<wchar_t> path(kFullPathLength, L'\0');
  const bool named = SHGetPathFromIDListEx(chosen, path.data(), kFullPathLength, GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  if (!named) return;
  // The name the server will read the same folder by: GBK, or the short name where GBK lacks a character.
  Logic_->FolderChosen(GbkFolderName(path.data()));
}

void Win32ControlWindow::OpenPage() {
  // The URL box's text as it stands, also when the user edited it; a failure shows nothing.
  const std::wstring url = TextOf(Control(kUrlBoxName));
  Calls_.shellExecute(Window_, L"open", url.c_str(), L"", L"", SW_SHOW);
}

void Win32ControlWindow::HideWindow() {
  // Without a notification-area icon the window could not come back: there it is only minimized.
  ShowWindow(Window_, TrayShown_ ? SW_HIDE : SW_MINIMIZE);
}

bool Win32ControlWindow::ShowHiddenCopy() {
  // Every window of the class is looked at, as a visible copy may come first; the count
  // is bounded in case windows come and go meanwhile.
  HWND window = nullptr;
  for (int looked = 0; looked < 256; ++looked) {
    window = FindWindowExW(nullptr, window, kClassName, nullptr);
    if (!window) return false;
    if (IsWindowVisible(window)) continue;
    // The copy the user started this one to reach may take the foreground.
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, kShowMessage, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) && answer == kShowMessage) {
      return true;
    }
  }
  return false;
}

void Win32ControlWindow::ShowWindowAgain() {
  ShowWindow(Window_, IsIconic(Window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(Window_);
}

}  // namespace lumivo
