// Screen density on Windows: the dots per inch a window is drawn at, pixel figures
// made for 96 dots per inch scaled to it, and the system's font at that density. The per-window calls exist
// from Windows 10 on; they are bound by name, and older systems get the one
// density of the whole screen.
#pragma once

#include <windows.h>

namespace lumivo {

// The density that pixel figures of the layout and the skin are made for.
constexpr int kBaseDpi = 96;

// The system's density, the one every window has where no window has its own.
inline int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

// The density window is drawn at: its monitor's for a program aware of each
// monitor's scale (Windows 10 and later), else the system's.
inline int WindowDpi(HWND window) {
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  const int dpi = getDpiForWindow && window ? static_cast<int>(getDpiForWindow(window)) : 0;
  return dpi > 0 ? dpi : SystemDpi();
}

// A 96-dpi pixel figure at dpi, rounded to the nearest pixel.
inline int ScaleToDpi(int pixels, int dpi) { return MulDiv(pixels, dpi, kBaseDpi); }

// The system's message font at dpi, the caller's to delete; null when the system gives none.
inline HFONT MessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
  // The system gives it at its own density.
  metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpi, SystemDpi());
  return CreateFontIndirectW(&metrics.lfMessageFont);
}

}  // namespace lumivo
