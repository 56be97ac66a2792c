// lumivo_test_server PORT ROOT [--quiet] [--list-folders] [--uploads]: the engine with
// the real file serving behind a console instead of the control window, for end-to-end
// tests and benchmarks; --list-folders does what the menu item 列出文件夹 does,
// --uploads what 允许上传 does. Prints
// "listening PORT" once serving; stops on SIGTERM or SIGINT.
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/file_sys.h"
#include "server/answer_request.h"
#include "server/server.h"

namespace {

// A window that writes the logs to the standard output and answers every message box with OK.
class ConsoleWindow : public lumivo::ControlWindow {
 public:
  explicit ConsoleWindow(bool quiet) : quiet_(quiet) {}

  // The port Start chose.
  lumivo::Text PortText() {
    std::lock_guard<std::mutex> hold(lock_);
    return port_;
  }
  void SetPortText(const lumivo::Text& text) override {
    std::lock_guard<std::mutex> hold(lock_);
    port_ = text;
  }
  void ServingChanged(bool serving) override {
    std::lock_guard<std::mutex> hold(lock_);
    serving_ = serving;
    changed_.notify_all();
  }
  void AppendClientLog(const lumivo::Text& text) override { Print(text); }
  void AppendRequestLog(const lumivo::Text&) override {}
  int ShowMessage(const lumivo::Text& text, int) override {
    std::fprintf(stderr, "message: %s\n", text.c_str());
    return lumivo::kAnswerOk;
  }

  // Waits until a stopped server's serving has ended.
  void WaitUntilStopped() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return !serving_; });
  }

 private:
  void Print(const lumivo::Text& text) {
    if (quiet_) return;
    std::lock_guard<std::mutex> hold(lock_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  lumivo::Text port_;
  bool quiet_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool serving_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT ROOT [--quiet] [--list-folders] [--uploads]\n", argv[0]);
    return 2;
  }
  // The signals are taken by sigwait below, so every thread made afterwards blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  lumivo::WinsockInit network;
  network.Start();
  // The engine takes the web root as the window gives it: GBK text.
  const lumivo::Text root = lumivo::GbkFolderName(argv[2]);
  if (root.empty()) {
    std::fprintf(stderr, "%s: GBK cannot name the folder %s\n", argv[0], argv[2]);
    return 2;
  }
  bool quiet = false, listFolders = false, uploads = false;
  for (int i = 3; i < argc; ++i) {
    quiet = quiet || std::strcmp(argv[i], "--quiet") == 0;
    listFolders = listFolders || std::strcmp(argv[i], "--list-folders") == 0;
    uploads = uploads || std::strcmp(argv[i], "--uploads") == 0;
  }
  ConsoleWindow window(quiet);
  {
    lumivo::Server server(window, lumivo::AnswerRequest);
    server.SetListFolders(listFolders);
    server.SetAllowUploads(uploads);
    server.Prepare();
    server.Start({argv[1], root});
    if (!server.Serving()) return 1;
    std::printf("listening %s\n", window.PortText().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    window.WaitUntilStopped();
  }
  return 0;
}
