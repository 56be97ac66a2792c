/*
 * Drives a real Win32 control window on the test thread, with faked message box, folder chooser,
 * shell call and high-contrast query, and a server attached to that window. Helpers send clicks,
 * characters and keys, then pump the thread's queue so the window has handled them before a test
 * checks anything. Static fields record what each fake was called with and supply its answers; the
 * constructor clears them so every test starts blank. The destructor drops the server before the
 * window. FreePort, Get and Connects reach the server over loopback.
 */
#include "window/win32/window_fixture.h"

#include <process.h>

#include <utility>

#include "server/answer_request.h"
#include "window/window_texts.h"

namespace lumivo {

namespace {
// Longest wait between pumps in PumpUntil; arriving input wakes it sooner.
constexpr DWORD kPollMs = 10;
// The ports these tests take.
constexpr int kFirstTestPort = 20000;
// Ports run from 20000 to 23999; FreePort wraps inside this range.
constexpr int kTestPorts = 4000;
}  // namespace

// Static because the WINAPI fakes have no this pointer to reach instance fields.
std::vector<SeenMessage> Win32WindowFixture::messages;
std::deque<int> Win32WindowFixture::answers;
std::vector<SeenChooser> Win32WindowFixture::choosers;
std::wstring Win32WindowFixture::chosenFolder;
std::vector<SeenShell> Win32WindowFixture::shellCalls;
bool Win32WindowFixture::highContrast = false;

void Pump(Win32ControlWindow* window) {
  MSG message;
  // WM_QUIT is dropped rather than ending the loop, so the queue is always drained; a message
  // RouteKey takes is neither translated nor dispatched.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) continue;
    if (window && window->RouteKey(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The condition is checked after each pump, so one already true returns at once; past the deadline
// a false result comes only after a last pump and check.
bool PumpUntil(Win32ControlWindow* window, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    Pump(window);
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kPollMs, QS_ALLINPUT);
  }
}

std::wstring WideText(HWND control) {
  // One extra character for the terminating null GetWindowTextW writes; the resize keeps only the
  // count it reports, so an empty control gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

Win32WindowFixture::Win32WindowFixture() {
  network.Start();
  messages.clear();
  answers.clear();
  choosers.clear();
  chosenFolder.clear();
  shellCalls.clear();
  highContrast = false;
}

Win32WindowFixture::~Win32WindowFixture() {
  // The server goes first: its workers may still hand lines to the window.
  server.reset();
  window.reset();
  // Pumps with no window, so leftover messages are dispatched without routing keys to a destroyed
  // window.
  Pump(nullptr);
}

void Win32WindowFixture::Open(const Text& localAddress, const Text& webRoot) {
  address = localAddress;
  WindowSources sources{[this](int skin) {
                          // Records the skin before forwarding it to the optional test callback.
                          skinAttached = skin;
                          if (attachSkin) attachSkin(skin);
                        },
                        [this] {
                          ++addressAsked;
                          return address;
                        },
                        [webRoot] { return webRoot; },
                        // The made-up default root counts as a folder; any other is looked up.
                        [webRoot](const Text& root) { return root == webRoot || IsFolder(root); }};
  Win32Calls calls;
  calls.messageBox = FakeMessageBox;
  calls.browseForFolder = FakeBrowse;
  calls.shellExecute = FakeShellExecute;
  calls.systemParametersInfo = FakeSystemParameters;
  // The window is built first because the server is constructed over it.
  window.emplace(sources, calls);
  server.emplace(*window, AnswerRequest);
  window->OnClosed([this] { ++closedCalls; });
  // On failure the assertion returns from Open, leaving the window unpumped.
  ASSERT_TRUE(window->Open(*server));
  Pump(&*window);
}

void Win32WindowFixture::Click(const char* buttonName) {
  HWND button = Control(buttonName);
  ASSERT_NE(button, nullptr);
  // What a mouse click leaves: the button reports BN_CLICKED to its container.
  SendMessageW(button, BM_CLICK, 0, 0);
  // Lets the window handle the BN_CLICKED notification before the test checks it.
  Pump(&*window);
}

void Win32WindowFixture::Type(const char* boxName, const std::wstring& characters) {
  HWND box = Control(boxName);
  SetFocus(box);
  // lParam 1 is a repeat count of one; the box needs focus first.
  for (wchar_t c : characters) SendMessageW(box, WM_CHAR, c, 1);
  Pump(&*window);
}

void Win32WindowFixture::Key(UINT virtualKey, bool shift) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  // 0x80 marks Shift as down in the thread's keyboard state, where the window can read it.
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  HWND focus = GetFocus();
  // Posted rather than sent, so the keys pass through Pump and RouteKey; the key-up sets bit 30,
  // previously down, and bit 31, released.
  PostMessageW(focus, WM_KEYDOWN, virtualKey, 1);
  PostMessageW(focus, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
  Pump(&*window);
  // Shift is lifted again so later keys arrive unshifted.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

void Win32WindowFixture::WriteBox(const char* boxName, const std::wstring& text) {
  // Replaces the whole text in one step, unlike Type's character-by-character input.
  SetWindowTextW(Control(boxName), text.c_str());
  Pump(&*window);
}

std::uint16_t Win32WindowFixture::FreePort() {
  // Seeded from the process id so parallel test processes start apart: pid 1000 gives 97000 % 4000
  // = 1000, port 21000.
  static int next = _getpid() * 97 % kTestPorts;
  for (int tries = 0; tries < kTestPorts; ++tries) {
    const auto port = static_cast<std::uint16_t>(kFirstTestPort + next);
    next = (next + 1) % kTestPorts;
    TcpSocket probe;
    if (probe.Create() && probe.Bind(port)) return port;
  }
  // Reached only after every one of the 4000 ports failed to bind.
  ADD_FAILURE() << "no free port";
  return 0;
}

std::optional<Bytes> Win32WindowFixture::Get(std::uint16_t port, const Text& target) {
  TcpSocket client;
  if (!client.Create() || !client.Connect("127.0.0.1", port)) return std::nullopt;
  if (!client.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) return std::nullopt;
  Bytes all, part;
  while (client.Receive(part, 10)) all += part;
  const std::size_t bodyAt = all.find("\r\n\r\n");
  // Only a 200 status with a complete header yields a body: the bytes after the blank line.
  if (all.compare(0, 12, "HTTP/1.1 200") != 0 || bodyAt == Bytes::npos) return std::nullopt;
  return all.substr(bodyAt + 4);
}

bool Win32WindowFixture::Connects(std::uint16_t port) {
  TcpSocket client;
  return client.Create() && client.Connect("127.0.0.1", port);
}

int WINAPI Win32WindowFixture::FakeMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  messages.push_back({owner, text ? text : L"", caption ? caption : L"", type});
  // Queued answers are used in order; with none queued the box reports OK.
  if (answers.empty()) return IDOK;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

PIDLIST_ABSOLUTE WINAPI Win32WindowFixture::FakeBrowse(LPBROWSEINFOW info) {
  choosers.push_back({info->hwndOwner, info->pidlRoot != nullptr, info->pszDisplayName != nullptr,
                      info->lpszTitle ? info->lpszTitle : L"", info->ulFlags, info->lpfn != nullptr});
  // An empty chosenFolder stands for the user cancelling.
  if (chosenFolder.empty()) return nullptr;
  return ILCreateFromPathW(chosenFolder.c_str());
}

HINSTANCE WINAPI Win32WindowFixture::FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                                      LPCWSTR directory, INT show) {
  shellCalls.push_back({owner, verb ? verb : L"(null)", file ? file : L"(null)", parameters ? parameters : L"(null)",
                        directory ? directory : L"(null)", show});
  // ShellExecute reports success with any value above 32.
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
}

// Wine cannot switch high contrast on: the window is told it is on or off from here.
BOOL WINAPI Win32WindowFixture::FakeSystemParameters(UINT action, UINT size, PVOID value, UINT change) {
  // Every other request goes to the real call.
  if (action != SPI_GETHIGHCONTRAST) return SystemParametersInfoW(action, size, value, change);
  auto* contrast = static_cast<HIGHCONTRASTW*>(value);
  contrast->dwFlags = highContrast ? HCF_HIGHCONTRASTON | HCF_AVAILABLE : HCF_AVAILABLE;
  contrast->lpszDefaultScheme = nullptr;
  return TRUE;
}

// Every visible listed control must lie in the client area, group-box members inside the group
// box, and no two shown controls, the arrows included, may overlap; the group box is left out of
// the overlap check because it encloses its members.
void Win32WindowFixture::ExpectControlsApartAndInside() {
  HWND handle = window->Handle();
  auto inClient = [handle](HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, handle, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  auto inside = [](const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  RECT client;
  GetClientRect(handle, &client);
  HWND group = Control(kGroupBoxName);
  ASSERT_NE(group, nullptr);
  std::vector<std::pair<std::string, RECT>> shown;
  for (const ControlPlace& place : kControls) {
    HWND control = Control(place.name);
    ASSERT_NE(control, nullptr) << GbkToUtf8(place.name);
    if (!IsWindowVisible(control) || control == group) continue;
    shown.emplace_back(GbkToUtf8(place.name), inClient(control));
    if (place.container == Container::GroupBox) {
      EXPECT_TRUE(inside(shown.back().second, inClient(group))) << shown.back().first;
    }
  }
  ASSERT_NE(window->Arrows(), nullptr);
  shown.emplace_back("arrows", inClient(window->Arrows()));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(inside(shown[i].second, client)) << shown[i].first;
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      RECT both;
      // IntersectRect treats rectangles that only share an edge as not intersecting, so controls
      // that just touch pass.
      EXPECT_FALSE(IntersectRect(&both, &shown[i].second, &shown[j].second))
          << shown[i].first << " and " << shown[j].first;
    }
  }
}

}  // namespace lumivo
