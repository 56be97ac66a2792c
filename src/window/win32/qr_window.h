// Win32QrWindow: the small window 二维码 that shows the address as a QR code for a
// phone's camera, with the address written under it and, when there is one, a note
// below; made with the Windows API itself.
#pragma once

#include <windows.h>

#include <string>

#include "qr/qr_code.h"
#include "window/win32/dpi.h"

namespace lumivo {

class Win32QrWindow {
 public:
  Win32QrWindow() = default;
  ~Win32QrWindow();
  Win32QrWindow(const Win32QrWindow&) = delete;
  Win32QrWindow& operator=(const Win32QrWindow&) = delete;

  // Shows code with address under it and note (when not empty) on a line below, in
  // place of what it showed, in a window owned by owner, and brings it to the front;
  // false when the window could not be made.
  bool Show(HWND owner, const QrCode& code, const std::wstring& address, const std::wstring& note);
  // The window while it is open; null otherwise.
  HWND Handle() const { return Window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message.
  void OnPaint();
  void OnKeyDown(WPARAM key);
  void OnDpiChanged(int dpi);
  void OnNcDestroy();

  // The code and the address into dc, the client area's own or another's (WM_PRINTCLIENT).
  void Draw(HDC dc);
  // The code's module, the address's place and the window's size at Dpi_.
  void LayOut();

  HWND Window_ = nullptr;
  HFONT Font_ = nullptr;
  int Dpi_ = kBaseDpi;
  QrCode Code_;
  std::wstring Text_;  // the address, and the note on a line of its own
  int Module_ = 0;      // pixels a module
  RECT TextArea_ = {};  // where the address is written
};

}  // namespace lumivo
