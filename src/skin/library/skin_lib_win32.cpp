// The skin library for Windows (SkinLib.dll): SkinAttachRes unpacks a skin
// package and, through a hook on the calling thread, subclasses every window
// the thread makes from then on (and those it already has), drawing window
// backgrounds, push buttons, group boxes, labels and edit boxes in the skin.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/format/skin_format.h"
#include "skin/format/skin_package.h"
#include "window/win32/dpi.h"

namespace {

using lumivo::ScaleToDpi;
using lumivo::skin::Colour;
using lumivo::skin::Skin;

constexpr UINT_PTR kSubclassId = 0x534B4E;  // "SKN"
constexpr wchar_t kHotProperty[] = L"LumivoSkinHot";
constexpr wchar_t kSkinnedProperty[] = L"LumivoSkinned";
constexpr wchar_t kDpiProperty[] = L"LumivoSkinDpi";  // a top-level window's density since it last changed
// Pixel figures at 96 dots per inch, drawn larger on denser screens.
constexpr int kGroupTextIndent = 8;
constexpr int kGroupTextGap = 3;  // space either side of a group box's caption
constexpr int kGradientBand = 2;  // pixels per band of a drawn gradient
constexpr DWORD kCaptionColourAttribute = 35;  // DWMWA_CAPTION_COLOR, Windows 11
constexpr DWORD kTextColourAttribute = 36;     // DWMWA_TEXT_COLOR
constexpr DWORD kBorderColourAttribute = 34;   // DWMWA_BORDER_COLOR
constexpr DWORD kDarkModeAttribute = 20;       // DWMWA_USE_IMMERSIVE_DARK_MODE

// The skin's font at one density; null when the system has none of its families.
struct DpiFont {
  int dpi;
  HFONT font;
};

// The skin in use and the drawing objects made from it; one per process.
struct Look {
  Skin skin;
  HBRUSH windowBrush = nullptr;
  HBRUSH boxBrush = nullptr;
  std::vector<DpiFont> fonts;  // made at the first use at each density
  HHOOK hook = nullptr;
  DWORD hookThread = 0;
};
Look g_look;
bool g_attached = false;

COLORREF Ref(Colour c) { return RGB(c.r, c.g, c.b); }

Colour Mix(Colour a, Colour b, int step, int steps) {
  auto part = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x + (static_cast<int>(y) - x) * step / std::max(steps, 1));
  };
  return {part(a.r, b.r), part(a.g, b.g), part(a.b, b.b)};
}

// Deletes a GDI object when it goes.
template <typename T>
struct GdiObject {
  T handle;
  explicit GdiObject(T h) : handle(h) {}
  ~GdiObject() {
    if (handle) DeleteObject(handle);
  }
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;
};

// The first family of the skin's list that the system has, at dpi; null when none is there.
HFONT MakeFont(const Skin& skin, int dpi) {
  const int height = -MulDiv(skin.fontSize, dpi, 72);
  std::size_t start = 0;
  while (start < skin.font.size()) {
    std::size_t comma = skin.font.find(',', start);
    if (comma == std::string::npos) comma = skin.font.size();
    std::string family = skin.font.substr(start, comma - start);
    start = comma + 1;
    family.erase(0, family.find_first_not_of(' '));
    family.erase(family.find_last_not_of(' ') + 1);
    wchar_t wide[LF_FACESIZE] = {};
    if (family.empty() ||
        MultiByteToWideChar(CP_UTF8, 0, family.c_str(), -1, wide, LF_FACESIZE) == 0) {
      continue;
    }
    HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, wide);
    if (font == nullptr) continue;
    // The font mapper always gives some font: keep it only when it is the family asked for.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (lstrcmpiW(face, wide) == 0) return font;
    DeleteObject(font);
  }
  return nullptr;
}

// The density hwnd is drawn at: that of its top-level window.
int DpiOf(HWND hwnd) {
  HWND root = GetAncestor(hwnd, GA_ROOT);
  const auto changed = reinterpret_cast<INT_PTR>(GetPropW(root ? root : hwnd, kDpiProperty));
  return changed > 0 ? static_cast<int>(changed) : lumivo::WindowDpi(hwnd);
}

// The skin's font at dpi; null when the system has none of the skin's families.
HFONT SkinFont(int dpi) {
  for (const DpiFont& made : g_look.fonts) {
    if (made.dpi == dpi) return made.font;
  }
  HFONT font = MakeFont(g_look.skin, dpi);
  g_look.fonts.push_back({dpi, font});
  return font;
}

void FillSolid(HDC dc, const RECT& r, Colour c) {
  GdiObject<HBRUSH> brush(CreateSolidBrush(Ref(c)));
  FillRect(dc, &r, brush.handle);
}

// A top-to-bottom gradient in bands, inside the current clip.
void FillGradient(HDC dc, const RECT& r, Colour top, Colour bottom) {
  const int height = r.bottom - r.top;
  for (int y = 0; y < height; y += kGradientBand) {
    RECT band = {r.left, r.top + y, r.right, std::min<LONG>(r.bottom, r.top + y + kGradientBand)};
    FillSolid(dc, band, Mix(top, bottom, y, height));
  }
}

// A rounded rectangle at dpi: filled with fill (or a gradient from fill to fillBottom), outlined with border.
void RoundedBox(HDC dc, const RECT& r, int dpi, Colour fill, Colour fillBottom, Colour border) {
  const int radius = ScaleToDpi(g_look.skin.cornerRadius * 2, dpi);
  GdiObject<HRGN> region(CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, radius, radius));
  SelectClipRgn(dc, region.handle);
  FillGradient(dc, r, fill, fillBottom);
  SelectClipRgn(dc, nullptr);
  if (g_look.skin.borderWidth > 0) {
    GdiObject<HPEN> pen(CreatePen(PS_INSIDEFRAME, ScaleToDpi(g_look.skin.borderWidth, dpi), Ref(border)));
    HGDIOBJ oldPen = SelectObject(dc, pen.handle);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, r.left, r.top, r.right, r.bottom, radius, radius);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  }
}

std::wstring WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  length = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

// The font hwnd's text is drawn in: the skin's at hwnd's density, else the control's own.
HFONT ControlFont(HWND hwnd) {
  if (HFONT font = SkinFont(DpiOf(hwnd))) return font;
  auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

enum class Kind { Frame, PushButton, GroupBox, Edit, Other };

Kind KindOf(HWND hwnd) {
  wchar_t name[32] = {};
  GetClassNameW(hwnd, name, 32);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (lstrcmpiW(name, L"Button") == 0) {
    const LONG_PTR type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX) return Kind::GroupBox;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) return Kind::PushButton;
    return Kind::Other;
  }
  if (lstrcmpiW(name, L"Edit") == 0) return Kind::Edit;
  if (!(style & WS_CHILD)) return Kind::Frame;
  return Kind::Other;
}

void PaintButton(HWND hwnd, HDC dc) {
  const Skin& s = g_look.skin;
  RECT r;
  GetClientRect(hwnd, &r);
  // Corners outside the rounded box show the window behind.
  FillSolid(dc, r, s.window);
  const LRESULT state = SendMessageW(hwnd, BM_GETSTATE, 0, 0);
  const bool enabled = IsWindowEnabled(hwnd);
  const bool pressed = (state & BST_PUSHED) != 0;
  const bool hot = GetPropW(hwnd, kHotProperty) != nullptr;
  const bool focused = GetFocus() == hwnd;
  Colour top = s.button, bottom = s.buttonGradient, border = s.buttonBorder, text = s.buttonText;
  if (!enabled) {
    top = bottom = s.buttonDisabled;
    border = s.groupBorder;
    text = s.buttonDisabledText;
  } else if (pressed) {
    top = bottom = s.buttonPressed;
    border = s.boxFocus;
  } else if (hot) {
    top = bottom = s.buttonHover;
    border = s.boxFocus;
  } else if (focused) {
    border = s.boxFocus;
  }
  const int dpi = DpiOf(hwnd);
  RoundedBox(dc, r, dpi, top, bottom, border);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(text));
  std::wstring caption = WindowText(hwnd);
  if (pressed) OffsetRect(&r, ScaleToDpi(1, dpi), ScaleToDpi(1, dpi));
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, oldFont);
}

void PaintGroupBox(HWND hwnd, HDC dc) {
  const Skin& s = g_look.skin;
  RECT r;
  GetClientRect(hwnd, &r);
  HGDIOBJ oldFont = SelectObject(dc, ControlFont(hwnd));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  std::wstring caption = WindowText(hwnd);
  const int dpi = DpiOf(hwnd);
  const int indent = ScaleToDpi(kGroupTextIndent, dpi), gap = ScaleToDpi(kGroupTextGap, dpi);
  RECT frame = r;
  frame.top += metrics.tmHeight / 2;
  RECT label = {r.left + indent, r.top, r.left + indent, r.top + metrics.tmHeight};
  if (!caption.empty()) {
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &label, DT_CALCRECT | DT_SINGLELINE);
    label.right += 2 * gap;
    // The frame's line stops where the caption sits.
    ExcludeClipRect(dc, label.left, label.top, label.right, label.bottom);
  }
  const int radius = ScaleToDpi(s.cornerRadius * 2, dpi);
  GdiObject<HPEN> pen(CreatePen(PS_INSIDEFRAME, ScaleToDpi(std::max(s.borderWidth, 1), dpi), Ref(s.groupBorder)));
  HGDIOBJ oldPen = SelectObject(dc, pen.handle);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, radius, radius);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  SelectClipRgn(dc, nullptr);
  if (!caption.empty()) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ref(s.groupText));
    OffsetRect(&label, gap, 0);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &label, DT_SINGLELINE);
  }
  SelectObject(dc, oldFont);
}

// Draws an edit box's border over the system's one, in the focus colour while it has the focus:
// a line, and the box's colour inward up to the text area (the system's edge is wider on
// denser screens).
void PaintEditFrame(HWND hwnd) {
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  if (!(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) && !(style & WS_BORDER)) return;
  HDC dc = GetWindowDC(hwnd);
  if (dc == nullptr) return;
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT inner = {0, 0};
  ClientToScreen(hwnd, &inner);
  const int edge = std::max<int>(1, std::min(inner.x - r.left, inner.y - r.top));
  OffsetRect(&r, -r.left, -r.top);
  GdiObject<HBRUSH> border(CreateSolidBrush(Ref(GetFocus() == hwnd ? g_look.skin.boxFocus : g_look.skin.boxBorder)));
  FrameRect(dc, &r, border.handle);
  for (int i = 1; i < edge; ++i) {
    InflateRect(&r, -1, -1);
    FrameRect(dc, &r, g_look.boxBrush);
  }
  ReleaseDC(hwnd, dc);
}

// The background brush and text colours a parent gives a child control.
LRESULT ControlColours(UINT message, HDC dc, HWND control) {
  const Skin& s = g_look.skin;
  bool box = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  if (message == WM_CTLCOLORSTATIC && KindOf(control) == Kind::Edit) box = true;  // read-only edit boxes
  if (box) {
    SetTextColor(dc, Ref(IsWindowEnabled(control) ? s.boxText : s.textDisabled));
    SetBkColor(dc, Ref(s.box));
    return reinterpret_cast<LRESULT>(g_look.boxBrush);
  }
  SetTextColor(dc, Ref(IsWindowEnabled(control) ? s.text : s.textDisabled));
  SetBkColor(dc, Ref(s.window));
  return reinterpret_cast<LRESULT>(g_look.windowBrush);
}

// Caption and border colours where the system offers them (Windows 11); nothing elsewhere.
void ColourCaption(HWND hwnd) {
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr) return;
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  auto set = reinterpret_cast<SetAttribute>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (set != nullptr) {
    const Skin& s = g_look.skin;
    BOOL dark = s.dark ? TRUE : FALSE;
    COLORREF caption = Ref(s.title), text = Ref(s.titleText), border = Ref(s.frame);
    set(hwnd, kDarkModeAttribute, &dark, sizeof dark);
    set(hwnd, kCaptionColourAttribute, &caption, sizeof caption);
    set(hwnd, kTextColourAttribute, &text, sizeof text);
    set(hwnd, kBorderColourAttribute, &border, sizeof border);
  }
  FreeLibrary(dwm);
}

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  const Kind kind = static_cast<Kind>(data);
  switch (message) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORLISTBOX:
      return ControlColours(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_NCDESTROY:
      RemovePropW(hwnd, kHotProperty);
      RemovePropW(hwnd, kSkinnedProperty);
      RemovePropW(hwnd, kDpiProperty);
      RemoveWindowSubclass(hwnd, SkinProc, kSubclassId);
      break;
    default:
      break;
  }
  switch (kind) {
    case Kind::Frame:
      if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, g_look.windowBrush);
        return 1;
      }
      if (message == WM_CREATE) ColourCaption(hwnd);
      // The window moved to a screen of another scale; its controls are drawn at the new one.
      if (message == WM_DPICHANGED && HIWORD(wParam) > 0) {
        SetPropW(hwnd, kDpiProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(HIWORD(wParam))));
      }
      break;
    case Kind::PushButton:
    case Kind::GroupBox: {
      auto paint = kind == Kind::PushButton ? PaintButton : PaintGroupBox;
      if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      if (message == WM_PRINTCLIENT) {
        paint(hwnd, reinterpret_cast<HDC>(wParam));
        return 0;
      }
      if (message == WM_ERASEBKGND) return 1;
      // The font the text is drawn in, whatever font the window set.
      if (message == WM_GETFONT) return reinterpret_cast<LRESULT>(ControlFont(hwnd));
      if (kind == Kind::GroupBox) break;
      if (message == WM_MOUSEMOVE && !GetPropW(hwnd, kHotProperty)) {
        SetPropW(hwnd, kHotProperty, reinterpret_cast<HANDLE>(1));
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        InvalidateRect(hwnd, nullptr, FALSE);
      } else if (message == WM_MOUSELEAVE) {
        RemovePropW(hwnd, kHotProperty);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      // The system draws these changes at once, outside WM_PAINT: draw over it again.
      LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
      switch (message) {
        case BM_SETSTATE:
        case BM_SETSTYLE:
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_SETTEXT:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_UPDATEUISTATE:
          InvalidateRect(hwnd, nullptr, FALSE);
          break;
        default:
          break;
      }
      return result;
    }
    case Kind::Edit:
      if (message == WM_NCPAINT) {
        LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        PaintEditFrame(hwnd);
        return result;
      }
      if (message == WM_SETFOCUS || message == WM_KILLFOCUS) {
        LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
        RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return result;
      }
      break;
    case Kind::Other:
      break;
  }
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void Subclass(HWND hwnd) {
  if (GetPropW(hwnd, kSkinnedProperty)) return;
  const Kind kind = KindOf(hwnd);
  if (!SetWindowSubclass(hwnd, SkinProc, kSubclassId, static_cast<DWORD_PTR>(kind))) return;
  SetPropW(hwnd, kSkinnedProperty, reinterpret_cast<HANDLE>(1));
  if (kind != Kind::Frame && kind != Kind::Other) {
    if (HFONT font = SkinFont(DpiOf(hwnd))) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

BOOL CALLBACK SubclassChild(HWND hwnd, LPARAM) {
  Subclass(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL CALLBACK SubclassTopLevel(HWND hwnd, LPARAM) {
  Subclass(hwnd);
  EnumChildWindows(hwnd, SubclassChild, 0);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
  return TRUE;
}

LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    Subclass(reinterpret_cast<HWND>(wParam));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Drops the drawing objects of an earlier skin.
void ReleaseLook() {
  if (g_look.windowBrush) DeleteObject(g_look.windowBrush);
  if (g_look.boxBrush) DeleteObject(g_look.boxBrush);
  for (const DpiFont& made : g_look.fonts) {
    if (made.font) DeleteObject(made.font);
  }
  g_look.windowBrush = g_look.boxBrush = nullptr;
  g_look.fonts.clear();
}

}  // namespace

// Puts the skin in the package (bytes, length) on the calling thread's windows,
// those it has and those it makes from now on. The text and the three numbers
// are taken for the caller's form and not used. 1 when the look was put on; 0,
// with nothing changed, when the package cannot be read.
extern "C" __declspec(dllexport) int SkinAttachRes(const void* bytes, int length, const char* /*text*/, int, int,
                                                  int) {
  if (bytes == nullptr || length <= 0) return 0;
  std::vector<std::uint8_t> unpacked;
  if (!lumivo::skin::UnpackPackage(bytes, static_cast<std::size_t>(length), unpacked)) return 0;
  Skin skin;
  std::string error;
  if (!lumivo::skin::ParseSkin(reinterpret_cast<const char*>(unpacked.data()), unpacked.size(), skin, error)) {
    return 0;
  }
  HBRUSH windowBrush = CreateSolidBrush(Ref(skin.window));
  HBRUSH boxBrush = CreateSolidBrush(Ref(skin.box));
  if (windowBrush == nullptr || boxBrush == nullptr) {
    if (windowBrush) DeleteObject(windowBrush);
    if (boxBrush) DeleteObject(boxBrush);
    return 0;
  }
  ReleaseLook();
  g_look.skin = skin;
  g_look.windowBrush = windowBrush;
  g_look.boxBrush = boxBrush;
  const DWORD thread = GetCurrentThreadId();
  if (g_look.hook == nullptr) {
    g_look.hook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, thread);
    g_look.hookThread = thread;
  }
  g_attached = true;
  EnumThreadWindows(thread, SubclassTopLevel, 0);
  return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // At process end (reserved set) the system reclaims everything; unhooking then is not safe.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr && g_look.hook) UnhookWindowsHookEx(g_look.hook);
  return TRUE;
}
