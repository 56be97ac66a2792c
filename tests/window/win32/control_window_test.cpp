// The Win32 control window as a person meets it: a real window on a display,
// its controls found by name and driven by the messages a user's actions send,
// bound to a real server listening on loopback.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qr/qr_code.h"
#include "skin/skin.h"
#include "support/temp_tree_fixture.h"
#include "window/win32/window_fixture.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {
namespace {

using Win32WindowTest = Win32WindowFixture;

// The place of a child window in its parent's client area.
RECT PlaceOf(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

LONG StyleOf(HWND window) { return GetWindowLongW(window, GWL_STYLE); }
LONG ExStyleOf(HWND window) { return GetWindowLongW(window, GWL_EXSTYLE); }

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring MenuText(HMENU menu, UINT position) {
  wchar_t text[64] = {};
  GetMenuStringW(menu, position, text, 64, MF_BYPOSITION);
  return text;
}

TEST_F(Win32WindowTest, WindowHasItsCaptionFrameSizePlaceAndMenus) {
  Open();
  HWND handle = window->Handle();
  EXPECT_EQ(WideText(handle), L"LumivoV3.2");
  EXPECT_EQ(skinAttached, kWindowSkin);
  const LONG style = StyleOf(handle);
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(ExStyleOf(handle) & WS_EX_TOPMOST);
  EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_3DFACE + 1));
  RECT outer;
  GetWindowRect(handle, &outer);
  EXPECT_EQ(outer.right - outer.left, kWindowWidth);
  EXPECT_EQ(outer.bottom - outer.top, kWindowHeight);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - kWindowWidth) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - kWindowHeight) / 2);
  // The window's own icon, big and small.
  EXPECT_NE(SendMessageW(handle, WM_GETICON, ICON_BIG, 0) | GetClassLongPtrW(handle, GCLP_HICON), 0u);

  HMENU bar = GetMenu(handle);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 3);
  EXPECT_EQ(MenuText(bar, 0), L"使用说明");
  EXPECT_EQ(MenuText(bar, 1), L"作者E-mial");
  EXPECT_EQ(MenuText(bar, 2), L"共享(&S)");
  EXPECT_EQ(MenuText(GetSubMenu(bar, 0), 0), L"打开");
  EXPECT_EQ(MenuText(GetSubMenu(bar, 1), 0), L"关于");
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 0)), 1);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(bar, 1)), 1);
}

TEST_F(Win32WindowTest, ListFoldersPrivateAddressAndUploadsAreCheckItemsOfTheThirdMenuAndStartOff) {
  Open();
  HMENU share = GetSubMenu(GetMenu(window->Handle()), 2);
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(MenuText(share, 0), L"列出文件夹(&L)");
  EXPECT_EQ(GetMenuItemID(share, 0), static_cast<UINT>(kListFoldersItemId));
  EXPECT_FALSE(GetMenuState(share, 0, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_FALSE(server->ListsFolders());
  for (bool on : {true, false, true}) {
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kListFoldersItemId, 0), 0);
    EXPECT_EQ((GetMenuState(share, 0, MF_BYPOSITION) & MF_CHECKED) != 0, on);
    EXPECT_EQ(server->ListsFolders(), on);
  }
  EXPECT_EQ(MenuText(share, 2), L"私密地址(&P)");
  EXPECT_EQ(GetMenuItemID(share, 2), static_cast<UINT>(kPrivateAddressItemId));
  EXPECT_FALSE(GetMenuState(share, 2, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_EQ(server->AddressKey(), nullptr);
  for (bool on : {true, false, true}) {
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kPrivateAddressItemId, 0), 0);
    EXPECT_EQ((GetMenuState(share, 2, MF_BYPOSITION) & MF_CHECKED) != 0, on);
    EXPECT_EQ(server->AddressKey() != nullptr, on);
  }
  EXPECT_EQ(GetMenuItemCount(share), 4);
  EXPECT_EQ(MenuText(share, 3), L"允许上传(&U)");
  EXPECT_EQ(GetMenuItemID(share, 3), static_cast<UINT>(kAllowUploadsItemId));
  EXPECT_FALSE(GetMenuState(share, 3, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_FALSE(server->AllowsUploads());
  for (bool on : {true, false, true}) {
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kAllowUploadsItemId, 0), 0);
    EXPECT_EQ((GetMenuState(share, 3, MF_BYPOSITION) & MF_CHECKED) != 0, on);
    EXPECT_EQ(server->AllowsUploads(), on);
  }
}

TEST_F(Win32WindowTest, EveryControlIsWholeApartAndHasItsTextAndStyle) {
  Open("10.0.0.5", "C:\\site");
  HWND group = Control(kGroupBoxName);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(StyleOf(group) & BS_TYPEMASK, BS_GROUPBOX);
  EXPECT_EQ(WideText(group), L"");
  for (const ControlPlace& place : kControls) {
    SCOPED_TRACE(GbkToUtf8(place.name));
    HWND control = Control(place.name);
    ASSERT_NE(control, nullptr);
    // A label is made beside its box, which may lie in the other container.
    const ControlPlace& sibling = place.kind == ControlKind::Label ? *(&place + 1) : place;
    EXPECT_EQ(GetParent(control), sibling.container == Container::GroupBox ? group : window->Handle());
    EXPECT_EQ(IsWindowVisible(control) != FALSE, place.shown);
    const LONG style = StyleOf(control);
    switch (place.kind) {
      case ControlKind::GroupBox:
        break;
      case ControlKind::Label:
        EXPECT_EQ(ClassOf(control), L"Static");
        EXPECT_EQ(GbkText(control), place.text);
        break;
      case ControlKind::Button:
        EXPECT_EQ(ClassOf(control), L"Button");
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_EQ(GbkText(control), place.text);
        EXPECT_TRUE(style & WS_TABSTOP);
        break;
      case ControlKind::LineEdit:
      case ControlKind::MultiLineEdit: {
        EXPECT_EQ(ClassOf(control), L"Edit");
        EXPECT_TRUE(ExStyleOf(control) & WS_EX_CLIENTEDGE);  // sunken
        EXPECT_FALSE(style & ES_READONLY);
        EXPECT_FALSE(style & ES_NOHIDESEL);  // the selection hides without the focus
        const bool multi = place.kind == ControlKind::MultiLineEdit;
        EXPECT_EQ((style & ES_MULTILINE) != 0, multi);
        EXPECT_EQ((style & WS_VSCROLL) != 0, multi);
        EXPECT_TRUE(style & (multi ? ES_WANTRETURN : ES_AUTOHSCROLL));
        EXPECT_GE(static_cast<DWORD>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0)), 0x7FFFFFFEu);
        break;
      }
    }
  }
  // Texts filled by the creation sequence.
  EXPECT_EQ(GbkText(Control(kPortBoxName)), "80");
  EXPECT_EQ(StyleOf(Control(kPortBoxName)) & ES_CENTER, ES_CENTER);
  EXPECT_EQ(GbkText(Control(kWebRootBoxName)), "C:\\site");
  EXPECT_EQ(GbkText(Control(kUrlBoxName)), "http://10.0.0.5/");
  // The client log lies exactly over the hidden request log, in window terms.
  RECT request, client;
  GetWindowRect(Control(kRequestLogName), &request);
  GetWindowRect(Control(kClientLogName), &client);
  EXPECT_EQ(request.left, client.left);
  EXPECT_EQ(request.top, client.top);

  // The arrows stand against the port box's right edge, outside it, as high as it.
  HWND arrows = window->Arrows();
  ASSERT_NE(arrows, nullptr);
  EXPECT_EQ(ClassOf(arrows), UPDOWN_CLASSW);
  const RECT box = PlaceOf(Control(kPortBoxName));
  const RECT pair = PlaceOf(arrows);
  EXPECT_EQ(GetParent(arrows), group);
  EXPECT_EQ(pair.left, box.right);
  EXPECT_EQ(pair.right - pair.left, kArrowsWidth);
  EXPECT_EQ(pair.top, box.top);
  EXPECT_EQ(pair.bottom, box.bottom);
  int lowest = -1, highest = -1;
  SendMessageW(arrows, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lowest), reinterpret_cast<LPARAM>(&highest));
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 10000);
  ExpectControlsApartAndInside();
}

TEST_F(Win32WindowTest, CreationPutsTheIconInTheNotificationArea) {
  Open("10.0.0.5", "C:\\\xCD\xF8\xD5\xBE");  // C:\网站
  EXPECT_EQ(WideText(Control(kWebRootBoxName)), L"C:\\网站");
  EXPECT_TRUE(window->TrayIconShown());
  // The icon is the window's: asking the area to change its tip finds it under the window.
  NOTIFYICONDATAW icon{};
  icon.cbSize = sizeof(icon);
  icon.hWnd = window->Handle();
  icon.uID = kTrayIconId;
  icon.uFlags = NIF_TIP;
  wcscpy(icon.szTip, L"LumivoV3.2");
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &icon));
}

TEST_F(Win32WindowTest, FocusStartsInThePortBoxAndTabWalksTheOrderBothWays) {
  Open();
  ASSERT_TRUE(PumpUntil(&*window, [&] { return GetFocus() == Control(kPortBoxName); }));
  std::vector<std::string> forward;
  for (std::size_t i = 0; i <= std::size(kTabOrder); ++i) {
    forward.push_back(GbkToUtf8(WideToGbk(L"?")));
    for (const ControlPlace& place : kControls) {
      if (Control(place.name) == GetFocus()) forward.back() = GbkToUtf8(place.name);
    }
    Key(VK_TAB);
  }
  std::vector<std::string> expected;
  for (const char* name : kTabOrder) expected.push_back(GbkToUtf8(name));
  expected.push_back(GbkToUtf8(kPortBoxName));  // and round again
  EXPECT_EQ(forward, expected);

  // Shift+Tab goes back: from the port box to the client log, then to 按钮4.
  ASSERT_EQ(GetFocus(), Control(kStartButtonName));
  Key(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(kPortBoxName));
  Key(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(kClientLogName));
  Key(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(kOpenPageButtonName));
  // A one-line box reached by the keyboard has its whole text selected.
  Key(VK_TAB, true);
  EXPECT_EQ(GetFocus(), Control(kUrlBoxName));
  DWORD from = 1, to = 0;
  SendMessageW(Control(kUrlBoxName), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, WideText(Control(kUrlBoxName)).size());
}

TEST_F(Win32WindowTest, EnterAndSpacePressTheFocusedButtonAndEnterStartsALineInTheLog) {
  Open();
  SetFocus(Control(kOpenPageButtonName));
  Key(VK_RETURN);
  ASSERT_EQ(shellCalls.size(), 1u);
  // Space presses on key down and clicks on release.
  Key(VK_SPACE);
  EXPECT_EQ(shellCalls.size(), 2u);
  // Enter in the client log is typing, not a button press.
  SetFocus(Control(kClientLogName));
  SendMessageW(Control(kClientLogName), WM_CHAR, L'a', 1);
  Key(VK_RETURN);
  EXPECT_EQ(shellCalls.size(), 2u);
  EXPECT_EQ(WideText(Control(kClientLogName)), L"a\r\n");
}

TEST_F(Win32WindowTest, TheFocusMovesToStopWhenStartIsDisabledUnderIt) {
  Open();
  SetFocus(Control(kStartButtonName));
  window->ServingChanged(true);
  EXPECT_FALSE(IsWindowEnabled(Control(kStartButtonName)));
  EXPECT_EQ(GetFocus(), Control(kStopButtonName));
  // While disabled, Tab passes it by.
  SetFocus(Control(kPortBoxName));
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), Control(kStopButtonName));

  // From a worker thread the button follows once the window's thread runs; the worker does not wait.
  std::thread worker([this] { window->ServingChanged(false); });
  worker.join();
  EXPECT_FALSE(window->Serving());
  EXPECT_TRUE(PumpUntil(&*window, [&] { return IsWindowEnabled(Control(kStartButtonName)) != FALSE; }));
}

TEST_F(Win32WindowTest, ThePortBoxTakesOnlyDigitsAndMinusFromTheKeyboard) {
  Open();
  WriteBox(kPortBoxName, L"");
  Type(kPortBoxName, L"8a0b-.x 1");
  EXPECT_EQ(WideText(Control(kPortBoxName)), L"80-1");
  // Control keys pass: Backspace removes the last character.
  Type(kPortBoxName, L"\b");
  EXPECT_EQ(WideText(Control(kPortBoxName)), L"80-");
  // Full-width digits are no ASCII digits: typed, they stay out.
  Type(kPortBoxName, L"８");
  EXPECT_EQ(WideText(Control(kPortBoxName)), L"80-");
}

struct UrlCase {
  const wchar_t* portText;
  const char* url;  // with the address 192.168.1.20
};

TEST_F(Win32WindowTest, EveryChangeOfThePortBoxRebuildsTheUrl) {
  Open();
  const UrlCase cases[] = {
      {L"8080", "http://192.168.1.20:8080/"}, {L"80", "http://192.168.1.20/"},
      {L"0", "http://192.168.1.20/"},         {L"-5", "http://192.168.1.20/"},
      {L"abc", "http://192.168.1.20/"},       {L"40000", "http://192.168.1.20:40000/"},
      {L"65616", "http://192.168.1.20/"},     {L"", "http://192.168.1.20/"},
      {L"70000", "http://192.168.1.20/"},     {L"８０８０", "http://192.168.1.20:8080/"},
      {L"81.9", "http://192.168.1.20:81/"},    {L"  81 ", "http://192.168.1.20:81/"},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(GbkToUtf8(WideToGbk(c.portText)));
    const int asked = addressAsked;
    WriteBox(kPortBoxName, c.portText);
    EXPECT_EQ(GbkText(Control(kUrlBoxName)), c.url);
    EXPECT_GT(addressAsked, asked);  // the address is asked for anew every time
  }
  // Without an address the URL shows this computer's own.
  address.clear();
  WriteBox(kPortBoxName, L"8080");
  EXPECT_EQ(GbkText(Control(kUrlBoxName)), "http://127.0.0.1:8080/");
  // Typing refreshes as writing does.
  WriteBox(kPortBoxName, L"808");
  SendMessageW(Control(kPortBoxName), EM_SETSEL, 3, 3);
  Type(kPortBoxName, L"1");
  EXPECT_EQ(GbkText(Control(kUrlBoxName)), "http://127.0.0.1:8081/");
}

struct ArrowCase {
  const wchar_t* before;
  bool up;
  const wchar_t* after;
};

TEST_F(Win32WindowTest, ArrowClicksStepThePortAndWrapAtTheEndsOfTheRange) {
  Open();
  HWND arrows = window->Arrows();
  RECT size;
  GetClientRect(arrows, &size);
  const ArrowCase cases[] = {
      {L"80", true, L"81"},       {L"80", false, L"79"},    {L"10000", true, L"0"},
      {L"0", false, L"10000"},    {L"40000", false, L"10000"}, {L"abc", true, L"1"},
      {L"9999", true, L"10000"},  {L"-3", true, L"0"},
  };
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(GbkToUtf8(WideToGbk(c.before)));
    WriteBox(kPortBoxName, c.before);
    SetFocus(Control(kStopButtonName));
    // A click on the upper or the lower half of the pair.
    const LPARAM at = MAKELPARAM(size.right / 2, c.up ? size.bottom / 4 : size.bottom * 3 / 4);
    SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(arrows, WM_LBUTTONUP, 0, at);
    Pump(&*window);
    EXPECT_EQ(WideText(Control(kPortBoxName)), c.after);
    // The box has the focus and its whole text selected; the URL follows.
    EXPECT_EQ(GetFocus(), Control(kPortBoxName));
    DWORD from = 1, to = 0;
    SendMessageW(Control(kPortBoxName), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, wcslen(c.after));
    const std::wstring port = std::wstring(c.after) == L"0" || std::wstring(c.after) == L"80"
                                  ? L""
                                  : L":" + std::wstring(c.after);
    EXPECT_EQ(WideText(Control(kUrlBoxName)), L"http://192.168.1.20" + port + L"/");
  }
}

TEST_F(Win32WindowTest, EachLabelIsTheWindowJustBeforeItsBox) {
  Open();
  // Screen readers name a box by the static just before it among its siblings.
  int labels = 0;
  for (std::size_t i = 0; i + 1 < std::size(kControls); ++i) {
    if (kControls[i].kind != ControlKind::Label) continue;
    SCOPED_TRACE(GbkToUtf8(kControls[i].name));
    ++labels;
    HWND label = Control(kControls[i].name);
    HWND box = Control(kControls[i + 1].name);
    EXPECT_EQ(ClassOf(box), L"Edit");
    EXPECT_EQ(GetParent(label), GetParent(box));
    EXPECT_EQ(GetWindow(box, GW_HWNDPREV), label);
  }
  EXPECT_EQ(labels, 4);
}

TEST_F(Win32WindowTest, UpAndDownInThePortBoxStepAsTheArrowsDoAndNotWhileServing) {
  Open();
  const ArrowCase cases[] = {
      {L"80", true, L"81"}, {L"80", false, L"79"}, {L"10000", true, L"0"}, {L"0", false, L"10000"},
      {L"abc", true, L"1"},
  };
  HWND port = Control(kPortBoxName);
  for (const ArrowCase& c : cases) {
    SCOPED_TRACE(GbkToUtf8(WideToGbk(c.before)));
    WriteBox(kPortBoxName, c.before);
    SetFocus(port);
    Key(c.up ? VK_UP : VK_DOWN);
    EXPECT_EQ(WideText(port), c.after);
    DWORD from = 1, to = 0;
    SendMessageW(port, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, wcslen(c.after));
  }
  EXPECT_EQ(WideText(Control(kUrlBoxName)), L"http://192.168.1.20:1/");
  // While serving the arrows are off, and so are the keys.
  window->ServingChanged(true);
  SetFocus(port);
  Key(VK_UP);
  Key(VK_DOWN);
  EXPECT_EQ(WideText(port), L"1");
  window->ServingChanged(false);
}

TEST_F(Win32WindowTest, InHighContrastTheWindowGoesWithoutItsSkin) {
  // In normal colours the skin is attached (WindowHasItsCaptionFrameSizePlaceAndMenus).
  highContrast = true;
  Open();
  EXPECT_EQ(skinAttached, 0);
  // The rest of the creation sequence runs as ever.
  EXPECT_TRUE(window->TrayIconShown());
  EXPECT_EQ(GbkText(Control(kUrlBoxName)), "http://192.168.1.20/");
}

TEST_F(Win32WindowTest, ANewStartShowsAWindowHiddenInTheTrayAndLeavesAVisibleOneAlone) {
  Open();
  ASSERT_TRUE(window->TrayIconShown());
  EXPECT_FALSE(Win32ControlWindow::ShowHiddenCopy());
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  Click(kTrayButtonName);
  ASSERT_FALSE(IsWindowVisible(window->Handle()));
  EXPECT_TRUE(Win32ControlWindow::ShowHiddenCopy());
  EXPECT_TRUE(IsWindowVisible(window->Handle()));
  EXPECT_FALSE(IsIconic(window->Handle()));
  // Shown, it is no longer found.
  EXPECT_FALSE(Win32ControlWindow::ShowHiddenCopy());
}

TEST_F(Win32WindowTest, MenuItemsShowTheirMessagesWithoutOwnerTaskModal) {
  Open();
  // Choosing a menu item sends its command to the window.
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kInstructionsItemId, 0), 0);
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kAboutItemId, 0), 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, L"请看说明");
  EXPECT_EQ(WideToGbk(messages[1].text), kAboutText);
  for (const SeenMessage& seen : messages) {
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.caption, L"信息：");
    EXPECT_EQ(seen.type, static_cast<UINT>(MB_OK | MB_TASKMODAL));
  }
}

// 二维码, the third menu's item, shows the URL box as it stands as a QR code in a window of
// its own: every module the same whole number of pixels inside a light quiet zone.
// Esc closes it, and it comes back with the box's new address; the close box closes it
// too; a text no code holds is refused.
TEST_F(Win32WindowTest, QrCodeItemShowsTheUrlBoxAsACode) {
  Open();
  HMENU share = GetSubMenu(GetMenu(window->Handle()), 2);
  ASSERT_NE(share, nullptr);
  wchar_t item[64] = {};
  GetMenuStringW(share, kQrCodeItemId, item, 64, MF_BYCOMMAND);
  EXPECT_STREQ(item, L"二维码(&Q)");

  for (const wchar_t* url : {L"http://192.168.1.20/", L"http://10.0.0.5:8080/%E7%85%A7%E7%89%87/IMG_20261201_103355.jpg"}) {
    SCOPED_TRACE(WideToGbk(url));
    WriteBox(kUrlBoxName, url);
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kQrCodeItemId, 0), 0);
    HWND shown = window->QrWindow().Handle();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(WideText(shown), L"二维码");
    EXPECT_EQ(GetWindow(shown, GW_OWNER), window->Handle());
    EXPECT_TRUE(StyleOf(shown) & WS_SYSMENU);  // the close box
    EXPECT_FALSE(StyleOf(shown) & WS_THICKFRAME);

    const QrCode code = *EncodeQr(WideToGbk(url));
    const int modules = code.size + 2 * kQrQuietZone;
    const int module = ScaleToDpi(QrModulePixels(modules), WindowDpi(shown));
    RECT client;
    GetClientRect(shown, &client);
    ASSERT_EQ(client.right, modules * module);
    EXPECT_GT(client.bottom, client.right);  // the address under the code
    // Each module's centre, the quiet zone's included, as the window draws it.
    HDC screen = GetDC(nullptr);
    HDC picture = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(picture, bitmap);
    SendMessageW(shown, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(picture), PRF_CLIENT);
    int wrong = 0;
    for (int y = -kQrQuietZone; y < code.size + kQrQuietZone; ++y) {
      for (int x = -kQrQuietZone; x < code.size + kQrQuietZone; ++x) {
        const COLORREF colour = GetPixel(picture, (x + kQrQuietZone) * module + module / 2,
                                         (y + kQrQuietZone) * module + module / 2);
        if ((GetGValue(colour) < 128) != code.Dark(x, y)) ++wrong;
      }
    }
    SelectObject(picture, old);
    DeleteObject(bitmap);
    DeleteDC(picture);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(wrong, 0);

    SendMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(window->QrWindow().Handle(), nullptr);
  }

  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kQrCodeItemId, 0), 0);
  ASSERT_NE(window->QrWindow().Handle(), nullptr);
  SendMessageW(window->QrWindow().Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(window->QrWindow().Handle(), nullptr);
  EXPECT_TRUE(IsWindow(window->Handle()));

  WriteBox(kUrlBoxName, std::wstring(kQrMostBytes + 1, L'a'));
  SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kQrCodeItemId, 0), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(WideToGbk(messages[0].text), kAddressTooLongText);
  EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
  EXPECT_EQ(window->QrWindow().Handle(), nullptr);
}

// With no network the URL box shows this computer's own address, and the window 二维码
// says on a line of its own under the address that no network was found.
TEST_F(Win32WindowTest, QrCodeWindowSaysWhenThereIsNoNetwork) {
  Open("");
  EXPECT_EQ(GbkText(Control(kUrlBoxName)), "http://127.0.0.1/");
  auto heightShown = [&] {
    SendMessageW(window->Handle(), WM_COMMAND, MAKEWPARAM(kQrCodeItemId, 0), 0);
    HWND shown = window->QrWindow().Handle();
    if (!shown) return LONG{0};
    RECT client{};
    GetClientRect(shown, &client);
    SendMessageW(shown, WM_KEYDOWN, VK_ESCAPE, 0);
    return client.bottom;
  };
  const LONG withNote = heightShown();
  address = "10.0.0.5";
  const LONG withoutNote = heightShown();
  EXPECT_GT(withoutNote, 0);
  EXPECT_GT(withNote, withoutNote);
}

TEST_F(Win32WindowTest, TrayHidesTheWindowAndTheIconsThreeMouseActionsShowIt) {
  Open();
  ASSERT_TRUE(window->TrayIconShown());
  for (UINT mouse : {WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP}) {
    Click(kTrayButtonName);
    EXPECT_FALSE(IsWindowVisible(window->Handle()));
    EXPECT_FALSE(IsIconic(window->Handle()));  // hidden, not minimized
    // Other mouse activity over the icon does nothing.
    for (UINT other : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN}) {
      SendMessageW(window->Handle(), kTrayMessage, kTrayIconId, other);
    }
    EXPECT_FALSE(IsWindowVisible(window->Handle()));
    SendMessageW(window->Handle(), kTrayMessage, kTrayIconId, mouse);
    EXPECT_TRUE(IsWindowVisible(window->Handle())) << mouse;
  }
}

TEST_F(Win32WindowTest, BrowseWritesTheChosenFolderAndCancelChangesNothing) {
  Open();
  TempTree tree;
  tree.MakeFolder("\xE7\xBD\x91\xE7\xAB\x99");  // 网站, UTF-8
  const std::wstring chinese = tree.PathOf("\xE7\xBD\x91\xE7\xAB\x99").wstring();

  Click(kBrowseButtonName);  // cancelled
  EXPECT_EQ(WideText(Control(kWebRootBoxName)), L"C:\\site");
  ASSERT_EQ(choosers.size(), 1u);
  EXPECT_EQ(choosers[0].owner, window->Handle());
  EXPECT_FALSE(choosers[0].hasRoot);
  EXPECT_FALSE(choosers[0].hasDisplayName);
  EXPECT_FALSE(choosers[0].hasCallback);
  EXPECT_EQ(choosers[0].title, L"请选择网站的目录：");
  EXPECT_EQ(choosers[0].flags, static_cast<UINT>(BIF_RETURNONLYFSDIRS));

  chosenFolder = chinese;
  Click(kBrowseButtonName);
  EXPECT_EQ(WideText(Control(kWebRootBoxName)), chinese);
  EXPECT_TRUE(messages.empty());

  // A folder deeper than the old 100-character buffer comes through whole.
  std::string deep = "\xE7\xBD\x91\xE7\xAB\x99";
  for (int i = 0; i < 12; ++i) deep += "/folder-number-" + std::to_string(i);
  tree.MakeFolder(deep);
  chosenFolder = tree.PathOf(deep).wstring();
  ASSERT_GT(chosenFolder.size(), 200u);
  Click(kBrowseButtonName);
  EXPECT_EQ(WideText(Control(kWebRootBoxName)), chosenFolder);
}

TEST_F(Win32WindowTest, AFolderOfAnyNameIsChosenOrTypedAndServedByItsOwnName) {
  Open();
  TempTree tree;
  // German, Swedish, and a name with Korean and an emoji: none of them is GBK.
  for (const char* name : {"\xC3\x96" "ffentlich", "H\xC3\xA4mtningar",
                           "Bj\xC3\xB6rn \xED\x95\x9C\xEA\xB5\xAD \xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(name);
    tree.Write(std::string(name) + "/a.txt", name);
    const std::wstring folder = tree.PathOf(name).wstring();
    for (bool typed : {false, true}) {
      WriteBox(kWebRootBoxName, L"C:\\site");
      if (typed) {
        WriteBox(kWebRootBoxName, folder);
      } else {
        chosenFolder = folder;
        Click(kBrowseButtonName);
      }
      // The box shows the folder's own name, not a short one.
      ASSERT_EQ(WideText(Control(kWebRootBoxName)), folder);
      const std::uint16_t port = FreePort();
      WriteBox(kPortBoxName, std::to_wstring(port));
      Click(kStartButtonName);
      ASSERT_TRUE(messages.empty()) << GbkToUtf8(WideToGbk(messages[0].text));
      ASSERT_TRUE(window->Serving());
      EXPECT_EQ(Get(port, "/a.txt"), Bytes(name));
      Click(kStopButtonName);
      ASSERT_TRUE(PumpUntil(&*window, [&] { return IsWindowEnabled(Control(kStartButtonName)) != FALSE; }));
    }
  }
}

TEST_F(Win32WindowTest, WhileServingTheSettingsShowWhatIsServedAndStopGivesThemBack) {
  TempTree tree;
  tree.Write("a.txt", "served");
  Open("127.0.0.1", tree.Root());
  const std::uint16_t port = FreePort();
  WriteBox(kPortBoxName, std::to_wstring(port));
  Click(kStartButtonName);
  ASSERT_TRUE(window->Serving());
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(port) + L"/";
  const std::wstring root = WideText(Control(kWebRootBoxName));

  // Typing, pasting and 浏览 change nothing while the server runs.
  Type(kPortBoxName, L"81");
  Type(kWebRootBoxName, L"x");
  SendMessageW(Control(kWebRootBoxName), WM_PASTE, 0, 0);
  chosenFolder = L"C:\\windows";
  Click(kBrowseButtonName);
  EXPECT_EQ(WideText(Control(kPortBoxName)), std::to_wstring(port));
  EXPECT_EQ(WideText(Control(kWebRootBoxName)), root);
  EXPECT_EQ(WideText(Control(kUrlBoxName)), url);
  for (const char* box : {kPortBoxName, kWebRootBoxName}) {
    EXPECT_TRUE(GetWindowLongW(Control(box), GWL_STYLE) & ES_READONLY) << GbkToUtf8(box);
  }
  EXPECT_FALSE(IsWindowEnabled(Control(kBrowseButtonName)));
  EXPECT_FALSE(IsWindowEnabled(window->Arrows()));
  // What the boxes show is what answers.
  EXPECT_EQ(Get(port, "/a.txt"), Bytes("served"));

  Click(kStopButtonName);
  ASSERT_TRUE(PumpUntil(&*window, [&] { return IsWindowEnabled(Control(kStartButtonName)) != FALSE; }));
  for (const char* box : {kPortBoxName, kWebRootBoxName}) {
    EXPECT_FALSE(GetWindowLongW(Control(box), GWL_STYLE) & ES_READONLY) << GbkToUtf8(box);
  }
  EXPECT_TRUE(IsWindowEnabled(Control(kBrowseButtonName)));
  EXPECT_TRUE(IsWindowEnabled(window->Arrows()));

  // A port another program holds: the message, and no address that would lead to it.
  TcpSocket holder;
  const std::uint16_t busyPort = FreePort();
  ASSERT_TRUE(holder.Create() && holder.Bind(busyPort) && holder.Listen());
  WriteBox(kPortBoxName, std::to_wstring(busyPort));
  Click(kStartButtonName);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(WideText(Control(kUrlBoxName)), L"");
  WriteBox(kPortBoxName, L"8080");
  EXPECT_EQ(WideText(Control(kUrlBoxName)), L"http://127.0.0.1:8080/");
}

TEST_F(Win32WindowTest, OpenPageOpensTheUrlBoxTextAsItStands) {
  Open();
  Click(kOpenPageButtonName);
  WriteBox(kUrlBoxName, L"http://127.0.0.1:1/其他");
  Click(kOpenPageButtonName);
  ASSERT_EQ(shellCalls.size(), 2u);
  EXPECT_EQ(shellCalls[0].file, L"http://192.168.1.20/");
  EXPECT_EQ(shellCalls[1].file, L"http://127.0.0.1:1/其他");
  for (const SeenShell& call : shellCalls) {
    EXPECT_EQ(call.owner, window->Handle());
    EXPECT_EQ(call.verb, L"open");
    EXPECT_EQ(call.parameters, L"");
    EXPECT_EQ(call.directory, L"");
    EXPECT_EQ(call.show, SW_SHOW);
  }
}

TEST_F(Win32WindowTest, StartServesTheWebRootAndStopClosesThePort) {
  TempTree tree;
  tree.Write("index.html", "<p>hello</p>");
  tree.Write("\xE6\x95\xB0\xE6\x8D\xAE.txt", "chinese name");  // 数据.txt
  Open("127.0.0.1", tree.Root());
  const std::uint16_t port = FreePort();
  WriteBox(kPortBoxName, L"  " + std::to_wstring(port) + L" ");
  Click(kStartButtonName);
  ASSERT_TRUE(messages.empty()) << GbkToUtf8(WideToGbk(messages[0].text));
  EXPECT_FALSE(IsWindowEnabled(Control(kStartButtonName)));
  // The port in use is written back, and the URL follows.
  EXPECT_EQ(WideText(Control(kPortBoxName)), std::to_wstring(port));
  EXPECT_EQ(WideText(Control(kUrlBoxName)), L"http://127.0.0.1:" + std::to_wstring(port) + L"/");

  EXPECT_EQ(Get(port, "/index.html"), Bytes("<p>hello</p>"));
  EXPECT_EQ(Get(port, "/%E6%95%B0%E6%8D%AE.txt"), Bytes("chinese name"));  // UTF-8 target
  EXPECT_EQ(Get(port, "/\xCA\xFD\xBE\xDD.txt"), Bytes("chinese name"));     // GBK target
  // One client line per connection, drawn by the window; the request texts go to the hidden log.
  HWND clientLog = Control(kClientLogName);
  ASSERT_TRUE(PumpUntil(&*window, [&] {
    const std::wstring log = WideText(clientLog);
    std::size_t lines = 0;
    for (std::size_t at = log.find(L"客户来自:127.0.0.1:"); at != std::wstring::npos;
         at = log.find(L"客户来自:127.0.0.1:", at + 1))
      ++lines;
    return lines == 3;
  })) << GbkToUtf8(GbkText(clientLog));
  EXPECT_EQ(WideText(clientLog).substr(WideText(clientLog).size() - 2), L"\r\n");
  ASSERT_TRUE(PumpUntil(&*window, [&] {
    return WideText(Control(kRequestLogName)).find(L"GET /index.html HTTP/1.1") != std::wstring::npos;
  }));
  EXPECT_FALSE(IsWindowVisible(Control(kRequestLogName)));

  Click(kStopButtonName);
  EXPECT_TRUE(PumpUntil(&*window, [&] { return IsWindowEnabled(Control(kStartButtonName)) != FALSE; }));
  EXPECT_FALSE(Connects(port));

  // Started again, it serves again.
  Click(kStartButtonName);
  EXPECT_EQ(Get(port, "/index.html"), Bytes("<p>hello</p>"));
  Click(kStopButtonName);
  EXPECT_TRUE(PumpUntil(&*window, [&] { return IsWindowEnabled(Control(kStartButtonName)) != FALSE; }));
}

TEST_F(Win32WindowTest, APortInUseIsReportedAndStartStaysEnabled) {
  Open();
  const std::uint16_t port = FreePort();
  TcpSocket holder;
  ASSERT_TRUE(holder.Create() && holder.Bind(port) && holder.Listen());
  WriteBox(kPortBoxName, std::to_wstring(port));
  Click(kStartButtonName);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"不能绑定" + std::to_wstring(port) + L"端口");
  EXPECT_EQ(messages[0].caption, L"信息：");
  EXPECT_EQ(messages[0].owner, nullptr);
  EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
  EXPECT_TRUE(IsWindowEnabled(Control(kStartButtonName)));
}

TEST_F(Win32WindowTest, ClosingWhileStoppedAsksNothing) {
  Open();
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_EQ(closedCalls, 1);
}

TEST_F(Win32WindowTest, ClosingWhileRunningAsksAndOnlyOkStopsAndCloses) {
  TempTree tree;
  tree.Write("a.txt", "a");
  Open("127.0.0.1", tree.Root());
  const std::uint16_t port = FreePort();
  WriteBox(kPortBoxName, std::to_wstring(port));
  Click(kStartButtonName);
  ASSERT_FALSE(IsWindowEnabled(Control(kStartButtonName)));

  answers = {IDCANCEL};
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, L"服务器正在工作,确定要退出?");
  EXPECT_EQ(messages[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL));
  EXPECT_EQ(messages[0].owner, nullptr);
  ASSERT_NE(window->Handle(), nullptr);
  EXPECT_EQ(closedCalls, 0);
  EXPECT_EQ(Get(port, "/a.txt"), Bytes("a"));

  answers = {IDOK};
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_EQ(closedCalls, 1);
  EXPECT_FALSE(Connects(port));
}

TEST_F(Win32WindowTest, WorkersHandLinesOverWithoutWaitingAndTheLogKeepsItsTail) {
  Open();
  // Four workers log while the window's thread draws nothing: none of them waits for it.
  constexpr int kWorkers = 4;
  constexpr int kLinesEach = 1500;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([this, w] {
      for (int n = 0; n < kLinesEach; ++n) {
        window->AppendClientLog("w" + std::to_string(w) + "-" + std::to_string(n) + "\r\n");
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  window->AppendClientLog("\xD7\xEE\xBA\xF3\r\n");  // 最后
  HWND log = Control(kClientLogName);
  ASSERT_TRUE(PumpUntil(&*window, [&] {
    const std::wstring text = WideText(log);
    return text.size() >= 4 && text.substr(text.size() - 4) == L"最后\r\n";
  })) << WideText(log).size() << " " << GbkToUtf8(WideToGbk(WideText(log).substr(WideText(log).size() - 40)));
  // Only the latest lines stay.
  const LRESULT lines = SendMessageW(log, EM_GETLINECOUNT, 0, 0) - 1;
  EXPECT_LE(lines, kLogTailLines);
  EXPECT_GT(lines, kLogTailLines / 2);
}

TEST_F(Win32WindowTest, WorkersStillLoggingWhileTheWindowCloses) {
  Open();
  // Workers keep handing over lines and serving news while the window goes and after:
  // the close ends, and every call made after it returns without reaching the window.
  constexpr int kWorkers = 4;
  constexpr int kCallsAfter = 200;
  std::atomic<bool> closed{false};
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      ++started;
      for (int after = 0; after < kCallsAfter; after += closed.load() ? 1 : 0) {
        window->AppendClientLog("line\r\n");
        window->AppendRequestLog("GET / HTTP/1.1\r\n");
        window->ServingChanged(false);
      }
    });
  }
  while (started.load() < kWorkers) std::this_thread::yield();
  SendMessageW(window->Handle(), WM_CLOSE, 0, 0);
  closed = true;
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_EQ(closedCalls, 1);
}

}  // namespace
}  // namespace lumivo
