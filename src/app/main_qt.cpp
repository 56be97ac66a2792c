// The program: the network start-up, the control window as its first and only
// window, and the window's event loop until the window closes.
#include <QApplication>
#include <QObject>

#include "net/tcp_socket.h"
#include "server/process_end.h"
#include "server/answer_request.h"
#include "server/server.h"
#include "window/qt/app_icon.h"
#include "window/qt/control_window.h"
#include "window/qt/hidden_copy.h"
#include "window/qt/qt_texts.h"

int main(int argc, char** argv) {
  using namespace lumivo;
  // Made first and destroyed last, so the network outlives every socket.
  WinsockInit winsock;
  winsock.Start();

  QApplication app(argc, argv);
  // The window hides to the tray and message boxes come and go; only its close ends the program.
  app.setQuitOnLastWindowClosed(false);
  app.setWindowIcon(AppIcon());
  // The whole window is Chinese, so what Qt draws itself is too; without Qt's
  // translation files it stays English.
  UseChineseQtTexts(app);

  // A copy hidden in the tray cannot be reached by the keyboard: starting the program
  // again brings it back instead of a second server. A visible copy is left alone.
  if (ShowHiddenCopy()) return 0;

  QtControlWindow window;
  // Destroyed before the window: it waits for the workers that still use the window.
  Server server(window, AnswerRequest);
  QObject::connect(&window, &QtControlWindow::Closed, &app, [&app] { app.exit(0); }, Qt::QueuedConnection);
  window.Open(server);
  const int code = app.exec();
  // The window's destruction gave the workers their time to leave. One that has not
  // may hold a lock the destructors need: the process then ends with it in it.
  if (server.WorkersRunning()) EndProcessNow(code);
  return code;
}
