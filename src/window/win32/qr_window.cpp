/*
 * Shows a QR code with its address text under it in a small fixed-frame window owned by another
 * window; the window is made on the first Show and reused after that. Show stores the code and
 * text, creates the window when there is none, then lays it out at its density. WindowProc ties
 * the window to its object through GWLP_USERDATA, set at WM_NCCREATE. LayOut picks a whole-pixel
 * module size, measures the wrapped text and resizes the frame, and Draw paints both for WM_PAINT
 * and WM_PRINTCLIENT. Escape or the close box destroys the window, and WM_NCDESTROY clears the
 * handle, so the next Show makes a new one.
 */
#include "window/win32/qr_window.h"

#include <algorithm>

#include "base/gbk_convert.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {

namespace {

constexpr wchar_t kClassName[] = L"LumivoQrWindow";
// A fixed frame with a close box.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
// Room around the address text, at 96 dpi.
constexpr int kTextMargin = 8;
// The address wraps anywhere: it has no spaces to wrap at.
constexpr UINT kTextFormat = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;

Win32QrWindow* SelfOf(HWND window) {
  return reinterpret_cast<Win32QrWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

Win32QrWindow::~Win32QrWindow() {
  if (Window_) DestroyWindow(Window_);
  if (Font_) DeleteObject(Font_);
}

bool Win32QrWindow::Show(HWND owner, const QrCode& code, const std::wstring& address, const std::wstring& note) {
  Code_ = code;
  // The note, when there is one, goes on its own line under the address; LayOut runs after this,
  // so it measures the new text.
  Text_ = note.empty() ? address : address + L"\r\n" + note;
  if (!Window_) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
    windowClass.lpszClassName = kClassName;
    // A window made after an earlier one was closed finds the class already registered; only other
    // failures give up.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Sized once it knows its density, in LayOut.
    if (!CreateWindowExW(0, kClassName, GbkToWide(kQrWindowCaption).c_str(), kWindowStyle, CW_USEDEFAULT,
                         CW_USEDEFAULT, 100, 100, owner, nullptr, GetModuleHandleW(nullptr), this)) {
      return false;
    }
    // WindowProc set Window_ during WM_NCCREATE inside CreateWindowExW, so it already holds the
    // new handle here.
    HWND made = Window_;
    // The density is read before LayOut because the module size and the font depend on it.
    Dpi_ = WindowDpi(made);
    LayOut();
    // In the middle of the screen, like the control window.
    RECT outer;
    GetWindowRect(made, &outer);
    // Centred on the primary screen's size; a 300-pixel-wide window on a 1920-pixel screen gets
    // left = (1920 - 300) / 2 = 810.
    SetWindowPos(made, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    LayOut();
  }
  InvalidateRect(Window_, nullptr, TRUE);
  ShowWindow(Window_, SW_SHOW);
  SetForegroundWindow(Window_);
  SetFocus(Window_);
  return true;
}

LRESULT CALLBACK Win32QrWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries the this passed to CreateWindowExW; messages that come before it find no
  // object and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32QrWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->Window_ = window;
  }
  Win32QrWindow* self = SelfOf(window);
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT Win32QrWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_PRINTCLIENT:
      Draw(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_KEYDOWN:
      OnKeyDown(wParam);
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam));
      return 0;
    case WM_NCDESTROY: {
      // The handle is kept before OnNcDestroy clears Window_, so the default handling still gets
      // the real window.
      HWND window = Window_;
      OnNcDestroy();
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(Window_, message, wParam, lParam);
  }
}

void Win32QrWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Window_, &paint);
  Draw(dc);
  EndPaint(Window_, &paint);
}

void Win32QrWindow::Draw(HDC dc) {
  // The quiet zone is a white border on every side; with a 21-module code, a 4-module zone and
  // 5-pixel modules the square is (21 + 8) * 5 = 145 pixels.
  const int side = (Code_.size + 2 * kQrQuietZone) * Module_;
  const RECT picture{0, 0, side, side};
  FillRect(dc, &picture, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  for (int y = 0; y < Code_.size; ++y) {
    for (int x = 0; x < Code_.size; ++x) {
      if (!Code_.Dark(x, y)) continue;
      const int left = (x + kQrQuietZone) * Module_, top = (y + kQrQuietZone) * Module_;
      const RECT module{left, top, left + Module_, top + Module_};
      FillRect(dc, &module, black);
    }
  }
  HGDIOBJ oldFont = SelectObject(dc, Font_ ? Font_ : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // DrawTextW may change the rectangle it is given, so it works on a copy and TextArea_ stays as
  // laid out.
  RECT text = TextArea_;
  DrawTextW(dc, Text_.c_str(), static_cast<int>(Text_.size()), &text, kTextFormat);
  SelectObject(dc, oldFont);
}

void Win32QrWindow::OnKeyDown(WPARAM key) {
  // Destroying rather than hiding clears the handle through WM_NCDESTROY, so the next Show builds
  // the window again.
  if (key == VK_ESCAPE) DestroyWindow(Window_);
}

void Win32QrWindow::OnDpiChanged(int dpi) {
  // Moved to a screen of another scale: drawn again at its density.
  if (dpi <= 0) return;
  Dpi_ = dpi;
  LayOut();
  InvalidateRect(Window_, nullptr, TRUE);
}

void Win32QrWindow::OnNcDestroy() {
  SetWindowLongPtrW(Window_, GWLP_USERDATA, 0);
  Window_ = nullptr;
}

void Win32QrWindow::LayOut() {
  // Whole pixels a module, so that every module is drawn alike.
  const int modules = Code_.size + 2 * kQrQuietZone;
  // The 96-dpi size for this module count is scaled and kept at least one pixel, so even a tiny
  // result still draws.
  Module_ = std::max(1, ScaleToDpi(QrModulePixels(modules), Dpi_));
  const int side = modules * Module_;
  // The new font is made before the old one is deleted; when none comes back, drawing falls back
  // to the stock GUI font.
  HFONT font = MessageFont(Dpi_);
  if (Font_) DeleteObject(Font_);
  Font_ = font;

  const int margin = ScaleToDpi(kTextMargin, Dpi_);
  // Starts with no height under the picture; DT_CALCRECT lowers its bottom to fit the text wrapped
  // to this width.
  RECT text{margin, side + margin, side - margin, side + margin};
  HDC dc = GetDC(Window_);
  if (dc) {
    HGDIOBJ oldFont = SelectObject(dc, Font_ ? Font_ : GetStockObject(DEFAULT_GUI_FONT));
    DrawTextW(dc, Text_.c_str(), static_cast<int>(Text_.size()), &text, kTextFormat | DT_CALCRECT);
    SelectObject(dc, oldFont);
    ReleaseDC(Window_, dc);
  }
  // The measure may come back narrower; the text is centred across the whole width.
  text.left = margin;
  text.right = side - margin;
  TextArea_ = text;

  // The outer size that gives the client area wanted, whatever the frame and caption take.
  RECT client;
  RECT outer;
  GetClientRect(Window_, &client);
  GetWindowRect(Window_, &outer);
  // Frame and caption are measured from the current window: a window 116 pixels wide with a
  // 100-pixel client area has 16 extra.
  const int frameWidth = (outer.right - outer.left) - client.right;
  const int frameHeight = (outer.bottom - outer.top) - client.bottom;
  // The height is the bottom of the text plus one more margin plus the frame.
  SetWindowPos(Window_, nullptr, 0, 0, side + frameWidth, text.bottom + margin + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace lumivo
