// The window's creation sequence, URL refresh, port arrows, chosen folders, Start,
// 停止 and close, against a real server and a window kept in memory.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_sys.h"
#include "server/server.h"
#include "support/temp_tree_fixture.h"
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
  std::vector<Text> portWrites;  // what replaced the port box's text
  std::function<void()> portChanged;  // the box's text-changed event, as the windows bind it
  int portSelections = 0;
  Text webRoot;
  bool webRootExact = true;  // GBK holds the web-root box's text
  int answer = kAnswerCancel;  // what every message box answers
  std::vector<bool> onTop;
  Text url;
  bool trayShown = false;
  std::vector<std::pair<Text, int>> messages;
  std::atomic<int> servingChanges{0};  // the last change comes from a worker
  std::vector<ControlStates> applied;
  std::vector<Text> clientLog;

  void Note(const std::string& step) {
    steps.push_back(step + " pool=" + std::to_string(server->PoolSize()) +
                    (server->Responses().BusyResponse.empty() ? " texts=no" : " texts=yes"));
  }

  Text PortText() override { return port; }
  void SetPortText(const Text& text) override { port = text; }
  void WritePortText(const Text& text) override {
    port = text;
    portWrites.push_back(text);
    if (portChanged) portChanged();
  }
  void SelectPortText() override { ++portSelections; }
  std::optional<Text> WebRootText() override {
    if (!webRootExact) return std::nullopt;
    return webRoot;
  }
  void ServingChanged(bool) override { ++servingChanges; }
  void ApplyControls(const ControlStates& states) override { applied.push_back(states); }
  void AppendClientLog(const Text& text) override { clientLog.push_back(text); }
  void AppendRequestLog(const Text&) override {}
  int ShowMessage(const Text& text, int style) override {
    messages.emplace_back(text, style);
    return answer;
  }
  void SetAlwaysOnTop(bool on) override { onTop.push_back(on); }

  void ShowTrayIcon() override {
    trayShown = true;
    Note("tray");
  }
  void RemoveTrayIcon() override {
    trayShown = false;
    Note("tray removed");
  }
  void SetWebRootText(const Text& text) override {
    webRoot = text;
    Note("web root " + text);
  }
  void SetUrlText(const Text& text) override {
    url = text;
    Note("url " + text);
  }
  Text UrlText() override { return url; }
  void ShowAddressCode(const QrCode& code, const Text& address, const Text& note) override {
    shownCodes.emplace_back(code, address);
    shownNotes.push_back(note);
  }

  std::vector<std::pair<QrCode, Text>> shownCodes;
  std::vector<Text> shownNotes;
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
  address = "192.168.1.23";
  logic.RefreshUrl();
  EXPECT_EQ(face.url, "http://192.168.1.23:8080/");
  EXPECT_TRUE(face.clientLog.empty());

  // Closing while stopped is allowed without a question; the end ends the workers (no
  // slot can be had any more) and takes the tray icon away.
  EXPECT_TRUE(logic.CloseRequest());
  logic.Destroyed();
  EXPECT_EQ(face.steps.back(), "tray removed pool=500 texts=yes");
  EXPECT_FALSE(face.trayShown);
  EXPECT_EQ(server.SlotControl(SlotOperation::Acquire, 0), kNoSlot);
}

TEST(WindowLogic, ListingFoldersIsOffUntilChosenAndTheServerFollowsEveryChoice) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text("/srv/site"); }});
  logic.Created();
  EXPECT_FALSE(logic.ListsFolders());
  EXPECT_FALSE(server.ListsFolders());
  for (bool on : {true, true, false, true, false}) {
    logic.ListFoldersChosen(on);
    EXPECT_EQ(logic.ListsFolders(), on);
    EXPECT_EQ(server.ListsFolders(), on);
  }
  logic.Destroyed();
}

TEST(WindowLogic, AWebRootGbkCannotNameStartsNothingAndSaysWhy) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text(); }, [] { return Text("/srv/site"); }});
  logic.Created();
  face.webRootExact = false;
  logic.StartClicked();
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kUnnamableFolderText);
  EXPECT_EQ(face.messages[0].second, kStyleOk + kIconExclamation);
  EXPECT_EQ(face.servingChanges.load(), 0);  // the server did not start
  logic.Destroyed();
}

// 二维码 takes the URL box as it stands, edited or not, and its bytes as UTF-8.
TEST(WindowLogic, TheAddressCodeHoldsTheUrlBoxAsItStands) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  Text address = "192.168.1.23";
  WindowLogic logic(face, server, {[](int) {}, [&] { return address; }, [] { return Text("/srv/site"); }});
  logic.Created();
  const struct {
    const char* name;
    const char* url;    // the box's text, GBK; null: as the creation wrote it
    std::string bytes;  // what the code holds
  } cases[] = {
      {"as written", nullptr, "http://192.168.1.23/"},
      {"edited", "http://10.0.0.5:8080/docs/", "http://10.0.0.5:8080/docs/"},
      {"with Chinese", "http://10.0.0.5/\xD5\xD5\xC6\xAC/", "http://10.0.0.5/\xE7\x85\xA7\xE7\x89\x87/"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.url) face.url = c.url;
    face.shownCodes.clear();
    logic.AddressCodeChosen();
    ASSERT_EQ(face.shownCodes.size(), 1u);
    EXPECT_EQ(face.shownCodes[0].first.modules, EncodeQr(c.bytes)->modules);
    EXPECT_EQ(face.shownCodes[0].second, face.url);
    EXPECT_EQ(face.shownNotes.back(), "");  // the machine has a network
  }
  EXPECT_TRUE(face.messages.empty());

  // A text no code holds is refused, and no code window comes.
  face.shownCodes.clear();
  face.url = "http://10.0.0.5/" + Text(kQrMostBytes, 'a');
  logic.AddressCodeChosen();
  EXPECT_TRUE(face.shownCodes.empty());
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kAddressTooLongText);
  EXPECT_EQ(face.messages[0].second, kStyleOk + kIconExclamation);
  logic.Destroyed();
}

// With no network the URL box shows this computer's own address, which opens at least
// here; the client log says so once each time the network goes, and the window 二维码
// says so under the code while there is none.
TEST(WindowLogic, NoNetworkShowsTheOwnAddressAndSaysWhy) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  Text address;
  WindowLogic logic(face, server, {[](int) {}, [&] { return address; }, [] { return Text("/srv/site"); }});
  const Text noNetworkLine = Text(kNoNetworkText) + "\r\n";
  logic.Created();
  EXPECT_EQ(face.url, "http://127.0.0.1/");
  EXPECT_EQ(face.clientLog, std::vector<Text>{noNetworkLine});

  const struct {
    const char* what;
    const char* port;
    const char* address;
    const char* url;
    std::size_t logLines;  // after this refresh
  } steps[] = {
      {"a port typed, still no network", "8080", "", "http://127.0.0.1:8080/", 1},
      {"the network comes", "8080", "10.0.0.5", "http://10.0.0.5:8080/", 1},
      {"and goes again", "80", "", "http://127.0.0.1/", 2},
      {"the port typed again", "81", "", "http://127.0.0.1:81/", 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    face.port = step.port;
    address = step.address;
    logic.RefreshUrl();
    EXPECT_EQ(face.url, step.url);
    EXPECT_EQ(face.clientLog.size(), step.logLines);
  }
  EXPECT_EQ(face.clientLog.back(), noNetworkLine);
  EXPECT_NE(Text(kNoNetworkText).find("\xCD\xF8\xC2\xE7"), Text::npos);  // 网络, in GBK

  // The code holds the URL box as it stands; the note follows the network of the moment.
  logic.AddressCodeChosen();
  address = "10.0.0.5";
  logic.AddressCodeChosen();
  ASSERT_EQ(face.shownCodes.size(), 2u);
  EXPECT_EQ(face.shownCodes[0].second, "http://127.0.0.1:81/");
  EXPECT_EQ(face.shownCodes[1].second, "http://127.0.0.1:81/");
  EXPECT_EQ(face.shownNotes, (std::vector<Text>{kNoNetworkText, ""}));
  logic.Destroyed();
}

class RefusingSocket : public TcpSocket {
 public:
  bool Create(bool) override { return false; }
};

// What Start makes of the web-root box: refused with its message before anything is
// bound, or handed to the server (whose socket here cannot be made, so nothing listens).
// The folder as a file:// URI names it, "/" between its names.
Text FileUri(const Text& folder) {
  Text path = folder;
  std::replace(path.begin(), path.end(), '\\', '/');
  return "file://" + (path.front() == '/' ? path : "/" + path);
}

TEST(WindowLogic, StartTakesOnlyAWebRootThatNamesAFolder) {
  TempTree tree;
  tree.Write("page.htm", "x");
  // 共享, as a Linux file manager's URI writes it
  tree.MakeFolder("\xE5\x85\xB1\xE4\xBA\xAB");
  const Text shared = tree.Root() + Text(1, kPathSeparator) + "\xB9\xB2\xCF\xED";
  const Text sep(1, kPathSeparator);
  const Text site = tree.Root();
  // "/" here, the drive's root ("C:\") on Windows.
  const Text top = site.substr(0, site.find(kPathSeparator) + 1);
  const struct {
    const char* name;
    Text box;
    const char* refusal;  // null: the server starts
    Text webRoot;         // what the server then serves from
  } cases[] = {
      {"empty", "", kEmptyWebRootText, ""},
      {"no such folder", site + sep + "missing", kMissingWebRootText, ""},
      {"a file", site + sep + "page.htm", kMissingWebRootText, ""},
      {"a file with a separator", site + sep + "page.htm" + sep, kMissingWebRootText, ""},
      {"a space", " ", kMissingWebRootText, ""},
      {"a folder", site, nullptr, site},
      {"one trailing separator", site + sep, nullptr, site},
      {"the top folder", top, nullptr, top.substr(0, top.size() - 1)},
      // As people paste a folder: what is served is the folder the box then shows.
      {"in quotes", "\"" + site + "\"", nullptr, site},
      {"in single quotes", "'" + site + "'", nullptr, site},
      {"a space after", site + " ", nullptr, site},
      {"a space before", " " + site, nullptr, site},
      {"tab and line end", "\t" + site + "\r\n", nullptr, site},
      {"full-width spaces", "\xA1\xA1" + site + "\xA1\xA1", nullptr, site},
      {"spaces inside quotes", "\" " + site + " \"", nullptr, site},
      {"quotes and a space after", "\"" + site + "\" ", nullptr, site},
      {"a file URI", FileUri(site), nullptr, site},
      {"a file URI with escapes", FileUri(site) + "/%E5%85%B1%E4%BA%AB", nullptr, shared},
      {"a file URI of localhost", "file://localhost" + FileUri(site).substr(7), nullptr, site},
      {"a quoted file URI", "\"" + FileUri(site) + "/\"", nullptr, site},
      {"quotes around a missing folder", "\"" + site + sep + "missing\"", kMissingWebRootText, ""},
      {"a file URI of a missing folder", FileUri(site) + "/missing", kMissingWebRootText, ""},
      {"a file URI of a file", FileUri(site) + "/page.htm", kMissingWebRootText, ""},
      {"a file URI with a zero byte", FileUri(site) + "%00/x", kMissingWebRootText, ""},
      {"one quote", "\"" + site, kMissingWebRootText, ""},
  };
  // One window and server for all the cases (a pool of workers is costly to make):
  // each case types its own port, so that what reached the server is told apart.
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  server.SetListenSocketMaker([] { return std::make_unique<RefusingSocket>(); });
  WindowLogic logic(face, server, {[](int) {}, [] { return Text(); }, [] { return Text(); }});
  logic.Created();
  int port = 8000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    face.messages.clear();
    face.url = "http://:8000/";
    const int portBefore = server.CurrentPort();
    const Text rootBefore = server.CurrentWebRoot();
    face.port = std::to_string(++port);
    face.webRoot = c.box;
    logic.StartClicked();
    ASSERT_EQ(face.messages.size(), 1u);
    EXPECT_EQ(face.messages[0].first, c.refusal ? c.refusal : kSocketFailedMessage);
    EXPECT_EQ(face.messages[0].second, c.refusal ? kStyleOk + kIconExclamation : kSocketFailedStyle);
    EXPECT_EQ(face.servingChanges.load(), 0);
    if (c.refusal) {
      // A refused Start never reaches the server: its port and web root stay as they were.
      EXPECT_EQ(server.CurrentPort(), portBefore);
      EXPECT_EQ(server.CurrentWebRoot(), rootBefore);
      EXPECT_EQ(face.webRoot, c.box);  // a refused text stays for the user to mend
      EXPECT_EQ(face.url, "http://:8000/");
    } else {
      EXPECT_EQ(server.CurrentPort(), port);
      EXPECT_EQ(server.CurrentWebRoot(), c.webRoot);
      // The box shows the folder given to the server; the socket failed, so no address is shown.
      EXPECT_TRUE(face.webRoot == c.webRoot || face.webRoot == c.webRoot + sep) << face.webRoot;
      EXPECT_EQ(face.url, "");
    }
  }
  logic.Destroyed();
}

// Each tick and each Start make a key no earlier one equals; the URL box, its code and
// the client log follow, and the plain address comes back when the tick goes.
TEST(WindowLogic, ThePrivateAddressGetsANewKeyAtEachTickAndEachStart) {
  TempTree tree;
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  server.SetListenSocketMaker([] { return std::make_unique<RefusingSocket>(); });
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text(); }});
  logic.Created();
  face.port = "8080";
  logic.RefreshUrl();
  EXPECT_FALSE(logic.PrivateAddress());
  EXPECT_EQ(server.AddressKey(), nullptr);
  EXPECT_EQ(face.url, "http://10.0.0.5:8080/");

  std::vector<Text> keys;
  // The URL box shows the server's key of the moment as the address's first segment.
  auto keyShown = [&] {
    const std::shared_ptr<const Text> key = server.AddressKey();
    if (!key) return false;
    keys.push_back(*key);
    return face.url == "http://10.0.0.5:8080/" + *key + "/";
  };
  for (int tick = 0; tick < 3; ++tick) {
    face.clientLog.clear();
    logic.MenuChosen(MenuCommand::PrivateAddress, true);
    EXPECT_TRUE(logic.PrivateAddress());
    EXPECT_TRUE(keyShown()) << face.url;
    EXPECT_EQ(face.clientLog, std::vector<Text>{Text(kNewKeyText) + "\r\n"});
    logic.AddressCodeChosen();
    ASSERT_FALSE(face.shownCodes.empty());
    EXPECT_EQ(face.shownCodes.back().second, face.url);
    face.clientLog.clear();
    logic.MenuChosen(MenuCommand::PrivateAddress, false);
    EXPECT_EQ(server.AddressKey(), nullptr);
    EXPECT_EQ(face.url, "http://10.0.0.5:8080/");
    EXPECT_EQ(face.clientLog, std::vector<Text>{Text(kKeyDroppedText) + "\r\n"});
  }
  // Start makes a new key before it listens (here it cannot, and the box is emptied).
  logic.MenuChosen(MenuCommand::PrivateAddress, true);
  EXPECT_TRUE(keyShown());
  face.webRoot = tree.Root();
  logic.StartClicked();
  ASSERT_NE(server.AddressKey(), nullptr);
  keys.push_back(*server.AddressKey());
  std::vector<Text> distinct = keys;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(keys.size(), 5u);
  logic.Destroyed();
}

// With no random bytes there is no key: nothing is served, no address is shown, and
// the client log says why.
TEST(WindowLogic, NoKeyMeansNothingIsServed) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server,
                    {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text(); }, IsFolder,
                     [] { return std::optional<Text>(); }});
  logic.Created();
  logic.MenuChosen(MenuCommand::PrivateAddress, true);
  ASSERT_NE(server.AddressKey(), nullptr);
  EXPECT_EQ(*server.AddressKey(), "");
  EXPECT_EQ(face.url, "");
  EXPECT_EQ(face.clientLog, std::vector<Text>{Text(kNoKeyText) + "\r\n"});
  logic.Destroyed();
}

// Waits up to 20 s for the serving to have ended.
bool ServingEnds(const Server& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.Serving() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !server.Serving();
}

// A listening socket that binds any free port, whatever port Start chose.
class AnyPortSocket : public TcpSocket {
 public:
  bool Bind(std::uint16_t, const std::optional<Text>& address) override { return TcpSocket::Bind(0, address); }
};

// The server says when serving begins and ends; the logic alone decides what that
// locks, and the face only carries it out.
TEST(WindowLogic, ServingLocksWhatStartReadsAndItsEndGivesItBack) {
  WinsockInit network;
  network.Start();
  TempTree tree;
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  server.SetListenSocketMaker([] { return std::make_unique<AnyPortSocket>(); });
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [&] { return tree.Root(); }});
  logic.Created();
  face.port = "8123";
  logic.StartClicked();
  ASSERT_TRUE(server.Serving());
  EXPECT_EQ(face.servingChanges.load(), 1);
  EXPECT_EQ(server.CurrentWebRoot(), tree.Root());
  EXPECT_EQ(face.port, "8123");
  // As the windows do on their own thread, with the state the engine told last.
  logic.ServingChanged(server.Serving());
  logic.StopClicked();
  ASSERT_TRUE(ServingEnds(server));
  EXPECT_EQ(face.servingChanges.load(), 2);
  logic.ServingChanged(server.Serving());
  ASSERT_EQ(face.applied.size(), 2u);
  const struct {
    const char* name;
    bool ControlStates::*state;
    bool whileServing;
  } controls[] = {
      {"启动", &ControlStates::startEnabled, false},     {"停止", &ControlStates::stopEnabled, true},
      {"boxes", &ControlStates::settingsEditable, false}, {"arrows", &ControlStates::arrowsEnabled, false},
      {"浏览", &ControlStates::browseEnabled, false},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(face.applied[0].*c.state, c.whileServing);
    EXPECT_TRUE(face.applied[1].*c.state);
  }
  logic.Destroyed();
}

// Every item of the shared menu table does what its command says.
TEST(WindowLogic, EachMenuItemCarriesOutItsCommand) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text("/srv/site"); }});
  logic.Created();
  std::vector<int> ids;
  for (const Menu& menu : kMenus) {
    for (const MenuItem& item : menu.items) {
      SCOPED_TRACE(item.text);
      ids.push_back(item.id);
      EXPECT_EQ(MenuItemWithId(item.id), &item);
      face.messages.clear();
      face.shownCodes.clear();
      logic.MenuChosen(item.command, true);
      switch (item.command) {
        case MenuCommand::Instructions:
        case MenuCommand::About:
          ASSERT_EQ(face.messages.size(), 1u);
          EXPECT_EQ(face.messages[0].first,
                    item.command == MenuCommand::About ? kAboutText : kInstructionsText);
          EXPECT_EQ(face.messages[0].second, kStyleOk);
          break;
        case MenuCommand::ListFolders:
          EXPECT_TRUE(item.checkable);
          EXPECT_TRUE(server.ListsFolders());
          logic.MenuChosen(item.command, false);
          EXPECT_FALSE(server.ListsFolders());
          break;
        case MenuCommand::AddressCode:
          ASSERT_EQ(face.shownCodes.size(), 1u);
          EXPECT_EQ(face.shownCodes[0].second, "http://10.0.0.5/");
          break;
        case MenuCommand::PrivateAddress:
          EXPECT_TRUE(item.checkable);
          ASSERT_NE(server.AddressKey(), nullptr);
          EXPECT_EQ(face.url, "http://10.0.0.5/" + *server.AddressKey() + "/");
          logic.MenuChosen(item.command, false);
          EXPECT_EQ(server.AddressKey(), nullptr);
          EXPECT_EQ(face.url, "http://10.0.0.5/");
          break;
        case MenuCommand::AllowUploads:
          EXPECT_TRUE(item.checkable);
          EXPECT_TRUE(server.AllowsUploads());
          EXPECT_TRUE(logic.AllowsUploads());
          // Nothing else follows the tick: the address, the listing and the log stay.
          EXPECT_FALSE(server.ListsFolders());
          EXPECT_EQ(server.AddressKey(), nullptr);
          EXPECT_TRUE(face.messages.empty());
          logic.MenuChosen(item.command, false);
          EXPECT_FALSE(server.AllowsUploads());
          break;
      }
    }
  }
  EXPECT_EQ(ids, (std::vector<int>{kInstructionsItemId, kAboutItemId, kListFoldersItemId, kQrCodeItemId,
                                   kPrivateAddressItemId, kAllowUploadsItemId}));
  EXPECT_EQ(MenuItemWithId(0), nullptr);
  logic.Destroyed();
}

TEST(WindowLogic, AnEmptyDefaultWebRootIsRefusedAtStart) {
  // The executable's folder may have no name the server can use: the box then starts
  // empty, and Start must say so rather than serve from the top of the disk.
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text(); }, [] { return Text(); }});
  logic.Created();
  logic.StartClicked();
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kEmptyWebRootText);
  EXPECT_EQ(server.CurrentPort(), 0);
  logic.Destroyed();
}

// An arrow's click or key steps the port, which the URL follows and the box shows
// selected; while serving locks the arrows, neither does anything.
TEST(WindowLogic, TheArrowsStepThePortOnlyWhileTheyAreOn) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text("/srv/site"); }});
  face.portChanged = [&] { logic.RefreshUrl(); };
  logic.Created();
  const struct {
    const char* name;
    Text before;
    Arrow arrow;
    Text after;
    Text url;
  } cases[] = {
      {"up", "80", Arrow::Up, "81", "http://10.0.0.5:81/"},
      {"down to the default port", "81", Arrow::Down, "80", "http://10.0.0.5/"},
      {"wraps above the highest", "10000", Arrow::Up, "0", "http://10.0.0.5/"},
      {"wraps below 0", "0", Arrow::Down, "10000", "http://10.0.0.5:10000/"},
      {"a text that is no number counts from 0", "abc", Arrow::Up, "1", "http://10.0.0.5:1/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    face.port = c.before;
    const int selections = face.portSelections;
    logic.ArrowClicked(c.arrow);
    EXPECT_EQ(face.port, c.after);
    EXPECT_EQ(face.url, c.url);
    EXPECT_EQ(face.portSelections, selections + 1);
  }
  for (bool serving : {true, false}) {
    SCOPED_TRACE(serving ? "serving" : "stopped again");
    logic.ServingChanged(serving);
    face.port = "8080";
    face.url = "http://10.0.0.5:8080/";
    const int selections = face.portSelections;
    logic.ArrowClicked(Arrow::Up);
    EXPECT_EQ(face.port, serving ? "8080" : "8081");
    EXPECT_EQ(face.url, serving ? "http://10.0.0.5:8080/" : "http://10.0.0.5:8081/");
    EXPECT_EQ(face.portSelections, serving ? selections : selections + 1);
  }
  logic.Destroyed();
}

// Start writes the port it chose back; the URL follows also when the box already held it.
TEST(WindowLogic, APortWrittenBackRefreshesTheUrlEvenWhenItStaysTheSame) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  Text address = "10.0.0.5";
  WindowLogic logic(face, server, {[](int) {}, [&] { return address; }, [] { return Text("/srv/site"); }});
  face.portChanged = [&] { logic.RefreshUrl(); };
  logic.Created();
  EXPECT_EQ(face.url, "http://10.0.0.5/");
  address = "10.0.0.9";
  logic.PortTextGiven("80");
  EXPECT_TRUE(face.portWrites.empty());  // the same text: nothing written, no change event
  EXPECT_EQ(face.url, "http://10.0.0.9/");
  logic.PortTextGiven("8080");
  EXPECT_EQ(face.portWrites, std::vector<Text>{"8080"});
  EXPECT_EQ(face.url, "http://10.0.0.9:8080/");
  logic.Destroyed();
}

// 浏览 hands over the folder's GBK name; a folder GBK cannot name is refused and the
// box keeps what it held.
TEST(WindowLogic, AChosenFolderGbkCannotNameIsRefusedAndTheBoxKeepsItsText) {
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [] { return Text("/srv/site"); }});
  logic.Created();
  logic.FolderChosen(Text());
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kUnnamableFolderText);
  EXPECT_EQ(face.messages[0].second, kStyleOk + kIconExclamation);
  EXPECT_EQ(face.webRoot, "/srv/site");
  // 共享
  const Text chosen = "/srv/\xB9\xB2\xCF\xED";
  logic.FolderChosen(chosen);
  EXPECT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.webRoot, chosen);
  logic.Destroyed();
}

// Stopped, the window closes without a question; serving, the user is asked (with the
// window no longer kept on top), Cancel keeps it serving and OK stops it.
TEST(WindowLogic, ClosingAsksOnlyWhileServingAndOkStops) {
  WinsockInit network;
  network.Start();
  TempTree tree;
  NotingFace face;
  Server server(face, NoServe);
  face.server = &server;
  server.SetListenSocketMaker([] { return std::make_unique<AnyPortSocket>(); });
  WindowLogic logic(face, server, {[](int) {}, [] { return Text("10.0.0.5"); }, [&] { return tree.Root(); }});
  logic.Created();
  EXPECT_TRUE(logic.CloseRequest());
  EXPECT_TRUE(face.messages.empty());
  EXPECT_TRUE(face.onTop.empty());

  logic.StartClicked();
  ASSERT_TRUE(server.Serving());
  face.answer = kAnswerCancel;
  EXPECT_FALSE(logic.CloseRequest());
  ASSERT_EQ(face.messages.size(), 1u);
  EXPECT_EQ(face.messages[0].first, kConfirmExitText);
  EXPECT_EQ(face.messages[0].second, kConfirmExitStyle);
  EXPECT_EQ(face.onTop, std::vector<bool>{false});
  EXPECT_TRUE(server.Serving());

  face.answer = kAnswerOk;
  EXPECT_TRUE(logic.CloseRequest());
  EXPECT_EQ(face.messages.size(), 2u);
  EXPECT_TRUE(ServingEnds(server));
  logic.Destroyed();
}

}  // namespace
}  // namespace lumivo
