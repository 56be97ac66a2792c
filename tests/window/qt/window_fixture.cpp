/*
 * Shared helpers for the widget tests. They wait while handling events, find a loopback port that
 * can be bound, and probe whether a port accepts connections. The fixture builds a window and its
 * server, arms timers that answer the next modal dialog, and checks where controls are placed.
 * Open must run before any helper that touches window. TearDown deletes any answer timers still
 * pending, then the server, then the window.
 */
#include "window/qt/window_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

#include "window/window_texts.h"

namespace lumivo {

namespace {
// Used as the slice of event handling in WaitUntil, the extra wait after it, and the interval of
// the answer timers.
constexpr int kPollMs = 10;
// The top of the ports the server takes; the other test programs keep below it
// and the end-to-end test above the middle.
constexpr int kLowestTestPort = 32000;
// The range 32000 to 32383 gives a span of 384 ports.
constexpr int kHighestTestPort = 32383;

// Makes a socket, binds it to 127.0.0.1:port (0 for any) and tells the port; -1 on failure.
int BoundSocket(std::uint16_t port, std::uint16_t& bound) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // getsockname writes back the bound address, so a request for port 0 reports the port the system
  // picked.
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  bound = ntohs(address.sin_port);
  return fd;
}
}  // namespace

// done is checked first, so a condition already true returns at once. Each round handles events
// for up to 10 ms and then waits 10 ms more, so the limit can be overshot by roughly one round.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollMs);
    QTest::qWait(kPollMs);
  }
  return true;
}

std::uint16_t FreePort() {
  // The server takes ports up to 32767 only, below the system's ephemeral range;
  // starting at a place of this process's own keeps parallel runs apart.
  const int span = kHighestTestPort - kLowestTestPort + 1;
  // For example, pid 1000 gives 7919000 % 384 = 152. The first port tried is then 32152, and the
  // search wraps from 32383 back to 32000.
  const int first = static_cast<int>(getpid() * 7919 % span);
  for (int i = 0; i < span; ++i) {
    std::uint16_t port = static_cast<std::uint16_t>(kLowestTestPort + (first + i) % span);
    std::uint16_t bound = 0;
    int fd = BoundSocket(port, bound);
    if (fd >= 0) {
      // The socket is closed so that the caller's server can bind the same port.
      close(fd);
      return port;
    }
  }
  // Reached only when no port in the span could be bound.
  return 0;
}

bool Connects(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // This is true only when something listening accepted the connection. The socket is closed
  // either way.
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

void WindowFixture::TearDown() {
  // An answer that found no dialog must not wait for the next test's.
  for (const QPointer<QTimer>& poll : polls) delete poll.data();
  polls.clear();
  // The server goes first: its workers may still hand lines to the window.
  server.reset();
  window.reset();
}

void WindowFixture::Open(const Text& localAddress, const Text& webRoot) {
  address = localAddress;
  // The skin number is recorded even when attachSkin is unset, so tests can see the request
  // without any skin loading.
  WindowSources sources{[this](int skin) {
                          skinAttached = skin;
                          if (attachSkin) attachSkin(skin);
                        },
                        [this] {
                          // The count lets tests see the address asked for again. The member is
                          // returned as it currently stands, so a test that changes address
                          // changes what the window gets next.
                          ++addressAsked;
                          return address;
                        },
                        [webRoot] { return webRoot; },
                        // The made-up default root counts as a folder; any other is looked up.
                        [webRoot](const Text& root) { return root == webRoot || IsFolder(root); }};
  // The window exists before the server, which is given a reference to it; Open needs both.
  window.emplace(sources);
  server.emplace(*window, ServeOk);
  window->Open(*server);
}

void WindowFixture::PollForDialog(std::function<bool()> when) {
  // The timer is parented to the application rather than to a window, and is kept in polls as a
  // QPointer so TearDown can delete whatever is left.
  auto* poll = new QTimer(qApp);
  poll->setInterval(kPollMs);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, when] {
    // After one answer the timer stops but stays alive until TearDown.
    if (when()) poll->stop();
  });
  poll->start();
  polls.push_back(poll);
}

void WindowFixture::ExpectControlsApartAndInside() {
  QWidget* client = window->centralWidget();
  auto* group = Control<QGroupBox>(kGroupBoxName);
  // A missing control has already failed the test through Control's EXPECT_NE.
  if (!client || !group) return;
  auto inClient = [client](QWidget* control) {
    // Rectangles are given in central-widget coordinates, so controls inside and outside the group
    // box compare in one frame.
    return QRect(control->mapTo(client, QPoint(0, 0)), control->size());
  };
  std::vector<std::pair<QString, QRect>> shown;
  for (const ControlPlace& place : kControls) {
    auto* control = Control<QWidget>(place.name);
    // Hidden controls are skipped, and so is the group box itself, which would overlap everything
    // it holds.
    if (!control || !control->isVisibleTo(window.operator->()) || control == group) continue;
    shown.emplace_back(Utf(place.name), inClient(control));
    if (place.container == Container::GroupBox) {
      EXPECT_TRUE(inClient(group).contains(shown.back().second)) << shown.back().first.toStdString();
    }
  }
  if (QWidget* arrows = window->findChild<QWidget*>(QStringLiteral("portArrows"))) {
    shown.emplace_back(QStringLiteral("arrows"), inClient(arrows));
  } else {
    ADD_FAILURE() << "no arrows";
  }
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(client->rect().contains(shown[i].second)) << shown[i].first.toStdString();
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
          << shown[i].first.toStdString() << " and " << shown[j].first.toStdString();
    }
  }
}

void WindowFixture::AnswerNextMessage(Reply reply, SeenMessage* seen) {
  PollForDialog([reply, seen] {
    // Only the topmost modal widget is checked. Until it is a message box, false keeps the timer
    // polling.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    seen->shown = true;
    seen->title = box->windowTitle();
    seen->text = box->text();
    seen->buttons = box->standardButtons();
    seen->icon = box->icon();
    if (reply == Reply::Escape) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (QAbstractButton* button = box->button(reply == Reply::Ok ? QMessageBox::Ok : QMessageBox::Cancel)) {
      button->click();
    } else {
      ADD_FAILURE() << "the message box has no such button";
      // Rejecting ends the box's modal loop, so the test goes on instead of waiting.
      box->reject();
    }
    return true;
  });
}

void WindowFixture::AnswerFolderChooser(const QString& folder, QString* title, QString* start) {
  PollForDialog([folder, title, start] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return false;
    *title = dialog->windowTitle();
    // The start folder is read before setDirectory changes it.
    if (start) *start = dialog->directory().absolutePath();
    if (folder.isEmpty()) {
      dialog->reject();
    } else {
      // In folder mode the chooser answers with the folder it shows.
      dialog->setDirectory(folder);
      static_cast<QDialog*>(dialog)->accept();
    }
    return true;
  });
}

void WindowFixture::ServeOk(Server&, TcpSocket& connection) {
  connection.Send("ok");
}

}  // namespace lumivo
