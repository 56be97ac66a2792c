// The window's creation sequence, URL refresh and end, against a real server and
// a window kept in memory.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "server/server.h"
#include "window/window_logic.h"
#include "window/window_texts.h"

namespace lumivo {
namespace {

// A window that notes each step done to it, with the server's progress at that moment.
class NotingFace : public WindowFace {
 public:
  Server* server = nullptr;
  std::vector<std::string> steps;
  Text port = "80";
  Text url;
  bool trayShown = false;
  std::vector<std::pair<Text, int>> messages;
  int startStateChanges = 0;

  void Note(const std::string& step) {
    steps.push_back(step + " pool=" + std::to_string(server->PoolSize()) +
                    (server->Responses().BusyResponse.empty() ? " texts=no" : " texts=yes"));
  }

  Text PortText() override { return port; }
  void SetPortText(const Text& text) override { port = text; }
  Text WebRootText() override { return {}; }
  bool StartEnabled() override { return true; }
  void SetStartEnabled(bool) override { ++startStateChanges; }
  void AppendClientLog(const Text&) override {}
  void AppendRequestLog(const Text&) override {}
  int ShowMessage(const Text& text, int style) override {
    messages.emplace_back(text, style);
    return kAnswerCancel;
  }
  void SetAlwaysOnTop(bool) override {}

  void ShowTrayIcon() override {
    trayShown = true;
    Note("tray");
  }
  void RemoveTrayIcon() override {
    trayShown = false;
    Note("tray removed");
  }
  void SetWebRootText(const Text& text) override { Note("web root " + text); }
  void SetUrlText(const Text& text) override {
    url = text;
    Note("url " + text);
  }
};

void NoServe(Server&, TcpSocket&) {}

TEST(WindowLogic, CreationRunsItsStepsInOrder) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  Text address = "10.0.0.5";
  WindowLogic logic(face, server,
                    {[&](int skin) { face.Note("skin " + std::to_string(skin)); }, [&] { return address; },
                     [] { return Text("/srv/site"); }});
  logic.Created();
  EXPECT_EQ(face.steps, (std::vector<std::string>{"skin 9 pool=0 texts=no", "tray pool=0 texts=no",
                                                   "web root /srv/site pool=500 texts=no",
                                                   "url http://10.0.0.5/ pool=500 texts=no"}));
  EXPECT_FALSE(server.Responses().BusyResponse.empty());

  // The URL follows the port box and the address of the moment.
  face.port = "8080";
  address = "";
  logic.RefreshUrl();
  EXPECT_EQ(face.url, "http://:8080/");

  // Closing while stopped is allowed without a question; the end ends the workers (no
  // slot can be had any more) and takes the tray icon away.
  EXPECT_TRUE(logic.CloseRequest());
  logic.Destroyed();
  EXPECT_EQ(face.steps.back(), "tray removed pool=500 texts=yes");
  EXPECT_FALSE(face.trayShown);
  EXPECT_EQ(server.SlotControl(kAcquire, 0), kNoSlot);
}

TEST(WindowLogic, AWebRootGbkCannotNameStartsNothingAndSaysWhy) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text(); }, [] { return Text("/srv/site"); }});
  logic.Created();
  logic.StartClicked(false);
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kUnnamableFolderText);
  EXPECT_EQ(face.messages[0].second, kStyleOk + kIconExclamation);
  EXPECT_EQ(face.startStateChanges, 0);  // the server did not start
  logic.Destroyed();
}

}  // namespace
}  // namespace lumivo
