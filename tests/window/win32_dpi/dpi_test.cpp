// The control window at the densities of 100, 125, 150 and 200 % display scaling,
// drawn in its skin: every control stays whole, inside the client area and apart
// from the others, the arrows against the port box, and its text fits it, when the window is made at the screen's
// density (the program is run with Wine set to each) and when it moves to a
// screen of another scale.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "skin/skin.h"
#include "support/temp_tree_fixture.h"
#include "window/win32/window_fixture.h"
#include "window/window_texts.h"

namespace lumivo {
namespace {

int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

// A rectangle of a window in the client area of the control window.
RECT InClient(HWND control, HWND window) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

SIZE Extent(HWND control, const std::wstring& text) {
  SIZE size{0, 0};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return size;
}

class DpiTest : public Win32WindowFixture {
 protected:
  void SetUp() override {
    // The real skin library, written into a folder of the test's own.
    attachSkin = [this](int skin) { AttachSkinIn(folder_.Root(), skin); };
    Open("192.168.1.20", "C:\\site");
    ASSERT_NE(GetModuleHandleW(L"SkinLib.dll"), nullptr) << "the skin did not load";
    // A five-digit port and the URL it gives: the longest texts of the one-line boxes.
    WriteBox(kPortBoxName, L"18211");
  }

  // Checks the window's size, where its controls lie and their texts as laid out for
  // dpi; gives the texts' sizes.
  std::vector<SIZE> ExpectLaidOutFor(int dpi) {
    std::vector<SIZE> extents;
    HWND handle = window->Handle();
    RECT outer, client;
    GetWindowRect(handle, &outer);
    GetClientRect(handle, &client);
    // The 96-dpi size scaled; taller or wider only as far as the layout needs.
    const LONG width = outer.right - outer.left, height = outer.bottom - outer.top;
    EXPECT_GE(width, Scaled(kWindowWidth, dpi));
    EXPECT_GE(height, Scaled(kWindowHeight, dpi));
    const RECT group = InClient(Control(kGroupBoxName), handle);
    EXPECT_TRUE(width == Scaled(kWindowWidth, dpi) || client.right == group.right) << width;
    EXPECT_TRUE(height == Scaled(kWindowHeight, dpi) || client.bottom == group.bottom) << height;

    std::vector<HWND> shown;
    for (const ControlPlace& place : kControls) {
      SCOPED_TRACE(GbkToUtf8(place.name));
      HWND control = Control(place.name);
      EXPECT_NE(control, nullptr);
      if (!control) return extents;
      if (place.shown) shown.push_back(control);
    }
    ExpectControlsApartAndInside();
    const RECT box = InClient(Control(kPortBoxName), handle);
    const RECT arrows = InClient(window->Arrows(), handle);
    EXPECT_EQ(arrows.left, box.right);
    EXPECT_EQ(arrows.right - arrows.left, Scaled(kArrowsWidth, dpi));
    EXPECT_EQ(arrows.top, box.top);
    EXPECT_EQ(arrows.bottom, box.bottom);
    shown.push_back(window->Arrows());

    for (HWND control : shown) {
      const RECT at = InClient(control, handle);
      SCOPED_TRACE(GbkToUtf8(GbkText(control)));
      EXPECT_GE(at.left, 0);
      EXPECT_GE(at.top, 0);
      EXPECT_LE(at.right, client.right);
      EXPECT_LE(at.bottom, client.bottom);
    }

    // Each text within the area its control draws it in: a label's or a button's
    // whole client area, an edit box's formatting rectangle.
    for (const ControlPlace& place : kControls) {
      const bool oneLine = place.kind == ControlKind::Label || place.kind == ControlKind::Button ||
                           place.kind == ControlKind::LineEdit;
      if (!oneLine) continue;
      HWND control = Control(place.name);
      const std::wstring text = WideText(control);
      SCOPED_TRACE(GbkToUtf8(WideToGbk(text)));
      EXPECT_FALSE(text.empty());
      RECT area;
      GetClientRect(control, &area);
      if (place.kind == ControlKind::LineEdit) SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
      const SIZE size = Extent(control, text);
      EXPECT_LE(size.cx, area.right - area.left);
      EXPECT_LE(size.cy, area.bottom - area.top);
      extents.push_back(size);
    }
    return extents;
  }

 private:
  TempTree folder_;
};

// The density Wine was set to for this run; 0 when none was.
int SetDpi() {
  const char* dpi = std::getenv("LUMIVO_WINE_DPI");
  return dpi ? std::atoi(dpi) : 0;
}

TEST_F(DpiTest, TheWindowIsMadeAtTheScreensScale) {
  const int dpi = SetDpi();
  if (dpi > 0) {
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "Wine did not take the density";
    ReleaseDC(nullptr, screen);
  }
  HDC screen = GetDC(nullptr);
  const int screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  ExpectLaidOutFor(screenDpi);
  // Centred on the screen.
  RECT outer;
  GetWindowRect(window->Handle(), &outer);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);
}

TEST_F(DpiTest, TheWindowFollowsAMoveToAScreenOfAnotherScale) {
  std::vector<SIZE> at96;
  for (int dpi : {96, 144, 192, 120}) {
    SCOPED_TRACE(dpi);
    RECT outer;
    GetWindowRect(window->Handle(), &outer);
    // Where the system would put the window on the new screen.
    const RECT suggested = {outer.left + 7, outer.top + 5, outer.left + 7 + Scaled(kWindowWidth, dpi),
                            outer.top + 5 + Scaled(kWindowHeight, dpi)};
    SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    Pump(&*window);
    const std::vector<SIZE> extents = ExpectLaidOutFor(dpi);
    // The texts look as they do at 100 %: their sizes grow with the scale.
    if (at96.empty()) at96 = extents;
    ASSERT_EQ(extents.size(), at96.size());
    for (std::size_t i = 0; i < extents.size(); ++i) {
      for (auto [got, base] : {std::pair{extents[i].cx, at96[i].cx}, std::pair{extents[i].cy, at96[i].cy}}) {
        const int wanted = Scaled(base, dpi);
        EXPECT_NEAR(got, wanted, wanted / 8 + 2) << "text " << i;
      }
    }
    GetWindowRect(window->Handle(), &outer);
    EXPECT_EQ(outer.left, suggested.left);
    EXPECT_EQ(outer.top, suggested.top);
  }
}

}  // namespace
}  // namespace lumivo
