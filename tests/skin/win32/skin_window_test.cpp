// SkinLib.dll on real Windows windows: AttachSkin writes and loads the library,
// and a small test window with a push button, a group box, a label and an edit
// box, made before or after the call on the same thread, is drawn in skin 9;
// windows of another thread, and a broken package, change nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "skin/format/skin_format.h"
#include "skin/format/skin_package.h"
#include "skin/skin.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// Registered once for the process; every TestWindow uses it.
constexpr wchar_t kClassName[] = L"LumivoSkinTestWindow";

// Unpacks and parses the same package the library gets, giving the colours the tests expect;
// failures are recorded but an empty Skin is still returned.
skin::Skin SkinOf(int number) {
  const Bytes package = SkinPackage(number);
  std::vector<std::uint8_t> text;
  EXPECT_TRUE(skin::UnpackPackage(package.data(), package.size(), text));
  skin::Skin s;
  std::string error;
  EXPECT_TRUE(skin::ParseSkin(reinterpret_cast<const char*>(text.data()), text.size(), s, error)) << error;
  return s;
}

COLORREF Ref(skin::Colour c) { return RGB(c.r, c.g, c.b); }

// The test window and its four controls.
struct TestWindow {
  // Only frame is destroyed; the four controls are its children and go with it.
  HWND frame = nullptr, button = nullptr, group = nullptr, label = nullptr, edit = nullptr;

  TestWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassW(&wc);  // a second registration fails harmlessly
    // The frame is never shown, so the controls are checked by asking them to draw rather than by
    // reading the screen.
    frame = CreateWindowExW(0, kClassName, L"LumivoV3.2", WS_OVERLAPPEDWINDOW, 10, 10, 400, 260, nullptr, nullptr,
                            wc.hInstance, nullptr);
    group = Child(L"Button", L"设置", BS_GROUPBOX, 8, 4, 370, 120);
    label = Child(L"Static", L"端口:", SS_LEFT, 20, 30, 60, 20);
    edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"80", WS_CHILD | WS_VISIBLE | ES_LEFT, 90, 30, 80, 22, frame,
                           nullptr, nullptr, nullptr);
    button = Child(L"Button", L"启动", BS_PUSHBUTTON, 190, 30, 80, 26);
  }
  ~TestWindow() {
    if (frame) DestroyWindow(frame);
  }
  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h) {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, frame, nullptr, nullptr, nullptr);
  }
};

// A 32-bit picture a control draws itself into.
struct Picture {
  // Made in the member initializer, before the constructor body selects the bitmap into it.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  explicit Picture(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    BITMAPINFO info = {};
    // A negative height gives a top-down bitmap, so At(x, y) counts y from the top, as the client
    // rectangle does.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
    RECT all = r;
    // Black first, so any pixel the control leaves undrawn reads as black.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // WM_PRINTCLIENT makes the control paint its client area and background into this memory DC
    // instead of the screen.
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  }
  ~Picture() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// The brush colour and text colour a parent gives a control of message's kind.
struct GivenColours {
  bool brush = false;
  COLORREF fill = 0, text = 0;
};
// Sends the parent the WM_CTLCOLOR message a control would, and reads back the brush colour and
// the text colour the parent set on the DC.
GivenColours AskColours(HWND parent, UINT message, HWND control) {
  GivenColours given;
  HDC dc = CreateCompatibleDC(nullptr);
  // A sentinel text colour: if the parent sets none, RGB(1, 2, 3) comes back and fails the
  // comparison.
  SetTextColor(dc, RGB(1, 2, 3));
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(control)));
  LOGBRUSH logical;
  // GetObjectW returns the LOGBRUSH size only for a brush, so any other reply leaves brush false
  // and fill zero.
  if (brush != nullptr && GetObjectW(brush, sizeof logical, &logical) == sizeof logical) {
    given.brush = true;
    given.fill = logical.lbColor;
  }
  given.text = GetTextColor(dc);
  DeleteDC(dc);
  return given;
}

// True when each channel of c lies between those of a and b inclusive, in either order: red 50
// passes between 80 and 20, red 90 does not.
bool Between(COLORREF c, COLORREF a, COLORREF b) {
  auto in = [](int v, int x, int y) { return v >= std::min(x, y) && v <= std::max(x, y); };
  return in(GetRValue(c), GetRValue(a), GetRValue(b)) && in(GetGValue(c), GetGValue(a), GetGValue(b)) &&
         in(GetBValue(c), GetBValue(a), GetBValue(b));
}

// Checks skin s on w through the parent's colour replies for label and edit, then through drawn
// pixels of the button, enabled and disabled, and of the group box's left edge.
void ExpectSkinned(const TestWindow& w, const skin::Skin& s) {
  GivenColours label = AskColours(w.frame, WM_CTLCOLORSTATIC, w.label);
  EXPECT_TRUE(label.brush);
  EXPECT_EQ(label.fill, Ref(s.window));
  EXPECT_EQ(label.text, Ref(s.text));
  GivenColours edit = AskColours(w.frame, WM_CTLCOLOREDIT, w.edit);
  EXPECT_EQ(edit.fill, Ref(s.box));
  EXPECT_EQ(edit.text, Ref(s.boxText));

  RECT r;
  GetClientRect(w.button, &r);
  {
    Picture enabled(w.button);
    // A pixel six in from the left edge, halfway down, must fall within the button's gradient
    // colours.
    EXPECT_TRUE(Between(enabled.At(6, r.bottom / 2), Ref(s.button), Ref(s.buttonGradient)))
        << std::hex << enabled.At(6, r.bottom / 2);
  }
  EnableWindow(w.button, FALSE);
  {
    Picture disabled(w.button);
    EXPECT_EQ(disabled.At(6, r.bottom / 2), Ref(s.buttonDisabled));
  }
  // Re-enabled so later checks and tests see an ordinary button.
  EnableWindow(w.button, TRUE);
  GetClientRect(w.group, &r);
  Picture group(w.group);
  EXPECT_EQ(group.At(0, r.bottom / 2), Ref(s.groupBorder));
}

class SkinWindowTest : public ::testing::Test {
 protected:
  // The early window is made first, so one test can check windows that existed before the skin was
  // attached.
  static void SetUpTestSuite() {
    // Made before the skin: the library skins the thread's existing windows too.
    early_ = new TestWindow();
    AttachSkinIn(folder_->Root(), kWindowSkin);
  }
  static void TearDownTestSuite() {
    delete early_;
    early_ = nullptr;
  }
  static inline TempTree* folder_ = new TempTree();  // kept: the loaded library stays in it
  static inline TestWindow* early_ = nullptr;
};

TEST_F(SkinWindowTest, WindowsOfTheThreadMadeAfterTheCallAreDrawnInSkinNine) {
  TestWindow w;
  ExpectSkinned(w, SkinOf(kWindowSkin));
}

TEST_F(SkinWindowTest, WindowsTheThreadHadBeforeTheCallAreDrawnInSkinNine) { ExpectSkinned(*early_, SkinOf(kWindowSkin)); }

// The other thread builds and queries its own window; it writes into locals captured by reference,
// which are read only after join.
TEST_F(SkinWindowTest, WindowsOfAnotherThreadKeepTheSystemLook) {
  const skin::Skin nine = SkinOf(kWindowSkin);
  GivenColours label;
  COLORREF disabledButton = 0;
  std::thread other([&] {
    TestWindow w;
    label = AskColours(w.frame, WM_CTLCOLORSTATIC, w.label);
    EnableWindow(w.button, FALSE);
    RECT r;
    GetClientRect(w.button, &r);
    Picture picture(w.button);
    disabledButton = picture.At(6, r.bottom / 2);
  });
  other.join();
  EXPECT_NE(label.fill, Ref(nine.window));
  EXPECT_NE(disabledButton, Ref(nine.buttonDisabled));
}

TEST_F(SkinWindowTest, ABrokenPackageLeavesTheLookAsItWas) {
  HMODULE library = GetModuleHandleW(L"SkinLib.dll");
  ASSERT_NE(library, nullptr);
  // The library's exported entry is called directly to hand it packages that AttachSkin would not.
  auto entry = reinterpret_cast<SkinEntry>(reinterpret_cast<void*>(GetProcAddress(library, "SkinAttachRes")));
  ASSERT_NE(entry, nullptr);
  Bytes broken = SkinPackage(2);
  // Cutting 25 bytes off skin 2 breaks its stream; a refused call returns 0 and leaves skin nine
  // in place.
  broken.resize(broken.size() - 25);
  EXPECT_EQ(entry(broken.data(), static_cast<int>(broken.size()), "", 0, 0, 0), 0);
  EXPECT_EQ(entry(nullptr, 0, "", 0, 0, 0), 0);
  TestWindow w;
  ExpectSkinned(w, SkinOf(kWindowSkin));
}

TEST_F(SkinWindowTest, AnotherPackageChangesTheLookOfNewWindows) {
  HMODULE library = GetModuleHandleW(L"SkinLib.dll");
  auto entry = reinterpret_cast<SkinEntry>(reinterpret_cast<void*>(GetProcAddress(library, "SkinAttachRes")));
  ASSERT_NE(entry, nullptr);
  // Ends on kWindowSkin, so the library is left on skin nine, which the suite's other tests
  // expect.
  for (int n : {2, 33, kWindowSkin}) {
    SCOPED_TRACE(n);
    const Bytes package = SkinPackage(n);
    ASSERT_EQ(entry(package.data(), static_cast<int>(package.size()), "", 0, 0, 0), 1);
    TestWindow w;
    ExpectSkinned(w, SkinOf(n));
  }
}

TEST_F(SkinWindowTest, FontsAndLinesFollowTheDensityOfTheWindowsScreen) {
  const skin::Skin nine = SkinOf(kWindowSkin);
  TestWindow w;
  // A font the window sets does not change the skin's.
  HFONT own = CreateFontW(-40, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  SendMessageW(w.button, WM_SETFONT, reinterpret_cast<WPARAM>(own), FALSE);
  RECT group;
  GetClientRect(w.group, &group);
  // The group box's line: one pixel wide at 96 dots per inch, 1.25 pixels rounded down
  // at 120, two at 144 (1.5 rounded up) and 192.
  const std::pair<int, bool> cases[] = {{96, false}, {120, false}, {144, true}, {192, true}};
  for (auto [dpi, wideLine] : cases) {
    SCOPED_TRACE(dpi);
    // The window moved to a screen of this density.
    RECT suggested;
    GetWindowRect(w.frame, &suggested);
    // The suggested rectangle is the window's own, so only the density changes and not the
    // position or size.
    SendMessageW(w.frame, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    for (HWND control : {w.button, w.group}) {
      LOGFONTW font{};
      ASSERT_EQ(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font),
                static_cast<int>(sizeof font));
      // Point size to pixels at dpi: a size of 9 gives -12 at 96 and -18 at 144; the font set on
      // the button must not change this.
      EXPECT_EQ(font.lfHeight, -MulDiv(nine.fontSize, dpi, 72));
    }
    Picture picture(w.group);
    EXPECT_EQ(picture.At(0, group.bottom / 2), Ref(nine.groupBorder));
    // Column 1 has the border colour only when the line is two pixels wide.
    EXPECT_EQ(picture.At(1, group.bottom / 2) == Ref(nine.groupBorder), wideLine);
  }
  // The window goes first, so no control still uses the font when it is deleted; frame is cleared
  // so the destructor does not destroy it again.
  DestroyWindow(w.frame);
  w.frame = nullptr;
  DeleteObject(own);
}

}  // namespace
}  // namespace lumivo
