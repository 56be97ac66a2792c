// The Windows program: the network start-up, the control window as its first and
// only window, and the window's message loop until the window is destroyed, which
// ends the process.
#include <windows.h>
#include <objbase.h>

#include "net/tcp_socket.h"
#include "server/process_end.h"
#include "server/answer_request.h"
#include "server/server.h"
#include "window/win32/control_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace lumivo;
  // Made first and destroyed last, so the network outlives every socket.
  WinsockInit winsock;
  winsock.Start();
  // The folder chooser and the shell need COM in this thread's apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  int code = 0;
  // A copy hidden in the notification area cannot be reached by the keyboard: starting
  // the program again brings it back instead of a second server. A visible copy is left alone.
  if (Win32ControlWindow::ShowHiddenCopy()) {
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
  }
  {
    Win32ControlWindow window;
    // Destroyed before the window: it waits for the workers that still use the window.
    Server server(window, AnswerRequest);
    window.OnClosed([] { PostQuitMessage(0); });
    if (!window.Open(server)) {
      MessageBoxW(nullptr, L"The control window could not be created.", L"LumivoV3.2", MB_OK | MB_ICONSTOP);
      code = 1;
    } else {
      MSG message;
      BOOL got;
      while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (window.RouteKey(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      code = got < 0 ? 1 : static_cast<int>(message.wParam);
      // The window is gone, and its destruction gave the workers their time to
      // leave. The process ends here with every thread still in it: the way out
      // through the destructors would let the 500 held threads go one by one, and
      // a worker that has not left may hold a lock that way needs.
      EndProcessNow(code);
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
