// The real file server against hostile and broken clients on loopback: oversized,
// zero-byte and junk requests, resets, clients that stop reading, thousands of
// connections at once, and one silent client per slot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/census.h"
#include "server/client_sockets.h"
#include "server/download_check.h"
#include "server/file_server_fixture.h"
#include "server/answer_request.h"

namespace lumivo {
namespace {

class HostileClientTest : public FileServerTest {};

TEST_F(HostileClientTest, MalformedRequestsAreAnsweredOrClosedAndFreeTheirSlots) {
  const Bytes pad(20000, 'a');
  Bytes junk = Pattern(4096, 3);
  for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = static_cast<char>(i);
  struct Case {
    const char* what;
    Bytes request;
    Download expected;
  };
  const Case cases[] = {
      {"headers beyond 8191 bytes", Get("/page.htm", "X-Pad: " + pad + "\r\n"), Download::Complete},
      {"a request line beyond 8191 bytes", "GET /" + pad + " HTTP/1.1\r\n\r\n", Download::NotFound},
      {"a zero byte inside the target", Bytes("GET /page.htm\0 HTTP/1.1\r\n\r\n", 27), Download::NotFound},
      {"a zero byte after the request line", Bytes("GET /page.htm HTTP/1.1\r\n\0Host: x\r\n\r\n", 37),
       Download::Complete},
      {"a zero byte first", Bytes("\0GET /page.htm HTTP/1.1\r\n\r\n", 27), Download::NoAnswer},
      {"an escaped zero byte", Get("/page.htm%00.gif"), Download::Complete},
      {"binary junk", junk, Download::NoAnswer},
      {"a line end only", "\r\n", Download::NoAnswer},
      {"GET without a target", "GET\r\n\r\n", Download::NotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes answer = Fetch(c.request);
    EXPECT_EQ(NameOf(Judge(answer, page_)), NameOf(c.expected)) << answer.substr(0, 200);
    EXPECT_TRUE(AllReleased());
  }
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
}

TEST_F(HostileClientTest, ClientResettingDuringTheBodyFreesItsSlot) {
  tree_.Write("big.bin", Pattern(8 * 1024 * 1024));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->Send(Get("/big.bin")));
    Bytes part;
    ASSERT_TRUE(client->Receive(part, 10));
    ASSERT_TRUE(ResetOnClose(client->Handle()));
    client.reset();  // the server's next Send meets the reset
    EXPECT_TRUE(AllReleased());
  }
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
}

TEST_F(HostileClientTest, ClientThatStopsReadingIsGivenUpAndItsSlotComesBack) {
  const Bytes big = Pattern(32 * 1024 * 1024, 1);
  tree_.Write("big.bin", big);
  TcpSocket stalled;
  ASSERT_TRUE(stalled.Create());
  ASSERT_TRUE(SetReceiveBuffer(stalled.Handle(), 4096));
  ASSERT_TRUE(stalled.Connect("127.0.0.1", port_));
  ASSERT_TRUE(stalled.Send(Get("/big.bin")));
  ASSERT_TRUE(Eventually([&] { return server_->ConnectionsInService() == 1; }));
  // Others are served while it holds its slot.
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
  // Its Send gives up after the send time limit, and the slot comes back unread.
  EXPECT_TRUE(AllReleased(4 * kPatience));
  bool closed = false;
  const Bytes got = ReceiveUntilClosed(stalled, 30, &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(NameOf(Judge(got, big)), NameOf(Download::Cut)) << got.size() << " bytes";
  EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
}

// Readers paced like phones on weak Wi-Fi: each takes kSlowReaderRate bytes a second
// of a file that lasts longer than the send time limit at that pace.
class SlowReaderTest : public FileServerTest {};

constexpr std::size_t kSlowReaderRate = 16 * 1024;
constexpr int kSlowReaders = 4;

TEST_F(SlowReaderTest, ReadersSlowerThanTheSendLimitAllowsAreServedToTheEnd) {
  // Three seconds past the limit by default; the long run takes the 1 MB of a video clip.
  const std::size_t size = LongRun() ? 1000 * 1000 : kSlowReaderRate * (kDefaultTimeLimit + 3);
  const Bytes file = Pattern(size, 5);
  tree_.Write("clip.bin", file);
  std::vector<std::string> outcomes(kSlowReaders);
  std::vector<double> seconds(kSlowReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kSlowReaders; ++r) {
    readers.emplace_back([&, r] {
      TcpSocket client;
      // A small receive buffer, so that the pace reaches the server at once.
      if (!client.Create() || !SetReceiveBuffer(client.Handle(), 4096) || !client.Connect("127.0.0.1", port_) ||
          !client.Send(Get("/clip.bin"))) {
        outcomes[r] = "no connection";
        return;
      }
      const auto start = std::chrono::steady_clock::now();
      Bytes got, part;
      bool closed = false;
      while (!closed) {
        if (!client.Receive(part, 30)) {
          closed = true;
          break;
        }
        got += part;
        // Never ahead of the pace.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(got.size() * 1000 / kSlowReaderRate));
      }
      seconds[r] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      outcomes[r] = NameOf(Judge(got, file));
    });
  }
  for (auto& reader : readers) reader.join();
  for (int r = 0; r < kSlowReaders; ++r) {
    SCOPED_TRACE("reader " + std::to_string(r));
    EXPECT_EQ(outcomes[r], NameOf(Download::Complete));
    // Or the case proved nothing.
    EXPECT_GT(seconds[r], kDefaultTimeLimit);
  }
  EXPECT_TRUE(AllReleased());
}

// Opens count connections on threads clients at once, each sending its request, then
// reads every answer; returns how many ended in each way. With paced set, each
// client waits until the server took its connection before the next connects, so
// the listen queue never overflows; without, they come in bursts.
std::map<std::string, int> ManyAtOnce(HostileClientTest& test, int threads, int count, bool paced);

TEST_F(HostileClientTest, ThousandsOfConnectionsAtOnceAreEachAnsweredAndLeaveNothingBehind) {
  ASSERT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
  ASSERT_TRUE(AllReleased());
  const int handlesBefore = CountOpenHandles();
  const int threadsBefore = SettledThreadCount();

  struct Round {
    const char* what;
    int threads;
    int connections;
    bool paced;
  };
  std::vector<Round> rounds = {{"paced", 1, 2000, true}};
  // Bursts overflow the listen queue; their clients wait out the system's connect retries.
  if (LongRun()) rounds.push_back({"in bursts", 8, 2000, false});
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.what);
    std::map<std::string, int> outcomes = ManyAtOnce(*this, round.threads, round.connections, round.paced);
    const int complete = outcomes["complete"];
    const int busy = outcomes["busy"];
    std::string all;
    for (const auto& [name, count] : outcomes) all += name + "=" + std::to_string(count) + " ";
    std::printf("%d connections %s: %s\n", round.connections, round.what, all.c_str());
    EXPECT_EQ(complete + busy, round.connections) << all;
    EXPECT_GT(complete, 0);

    // Serving as before, with every slot, descriptor and thread back.
    EXPECT_EQ(Judge(Fetch(Get("/page.htm")), page_), Download::Complete);
    EXPECT_TRUE(AllReleased());
    EXPECT_TRUE(Eventually([&] { return CountOpenHandles() <= handlesBefore; }))
        << CountOpenHandles() << " handles open, " << handlesBefore << " before";
    EXPECT_TRUE(Eventually([&] { return CountThreads() <= threadsBefore; }))
        << CountThreads() << " threads, " << threadsBefore << " before";
  }
}

std::map<std::string, int> ManyAtOnce(HostileClientTest& test, int threads, int count, bool paced) {
  std::mutex lock;
  std::map<std::string, int> outcomes;
  std::vector<std::vector<std::unique_ptr<TcpSocket>>> clients(threads);
  std::vector<std::thread> workers;
  const std::size_t logged = test.window_.ClientLog().size();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < count / threads; ++i) {
        auto client = ConnectClient(test.port_);
        if (!client || !client->Send(Get("/page.htm"))) {
          std::lock_guard<std::mutex> hold(lock);
          ++outcomes[client ? "send failed" : "no connection"];
          continue;
        }
        clients[t].push_back(std::move(client));
        if (paced) test.window_.WaitClientLog(logged + i + 1, kPatience);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  workers.clear();
  // Every connection is open now; then the answers are read.
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (auto& client : clients[t]) {
        bool closed = false;
        const Bytes got = ReceiveUntilClosed(*client, 30, &closed);
        const std::string name = closed ? NameOf(Judge(got, test.page_)) : "left waiting";
        std::lock_guard<std::mutex> hold(lock);
        ++outcomes[name];
      }
      clients[t].clear();
    });
  }
  for (auto& worker : workers) worker.join();
  return outcomes;
}

// The design's known limit: silent clients can hold every slot until their request
// time limit runs out. Newcomers meanwhile hear the busy answer at once.
TEST_F(HostileClientTest, OneSilentClientPerSlotHoldsTheServerUntilTheRequestTimeLimit) {
  const int silentCount = server_->PoolSize() - 1;  // one slot always waits in Accept
  std::vector<std::unique_ptr<TcpSocket>> silent;
  const std::size_t logged = window_.ClientLog().size();
  // They come together: the system hands over a silent client's connection only
  // after a while, and the listen queue holds them all meanwhile.
  const auto firstConnect = std::chrono::steady_clock::now();
  for (int i = 0; i < silentCount; ++i) {
    auto client = ConnectClient(port_);
    ASSERT_TRUE(client) << i;
    silent.push_back(std::move(client));
  }
  const bool allTaken = window_.WaitClientLog(logged + silentCount, kPatience);
  const double takingSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - firstConnect).count();
  const bool full = allTaken && Eventually([&] { return BusySlots() == server_->PoolSize(); });
  // A machine that takes about the request time limit or longer to hand out every
  // slot (Wine on a busy machine) closes the first silent clients as the last come:
  // the pool is never seen full there, and there is no saturation to measure.
  if (!full && takingSeconds >= kRequestTimeLimit - 1) {
    GTEST_SKIP() << "handing out " << silentCount << " slots took " << takingSeconds
                 << " s, longer than the request time limit";
  }
  ASSERT_TRUE(full);
  const auto saturated = std::chrono::steady_clock::now();

  // A newcomer is turned away at once, not left waiting.
  EXPECT_EQ(NameOf(Judge(Fetch(Get("/page.htm")), page_)), NameOf(Download::Busy));

  // Ask again and again (bounded) until a newcomer is served.
  bool served = false;
  int busyAnswers = 1;
  const auto deadline = saturated + 4 * std::chrono::seconds(kRequestTimeLimit);
  while (!served && std::chrono::steady_clock::now() < deadline) {
    const Download got = Judge(Fetch(Get("/page.htm")), page_);
    served = got == Download::Complete;
    if (got == Download::Busy) ++busyAnswers;
    if (!served) std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(got == Download::Complete || got == Download::Busy) << NameOf(got);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saturated).count();
  std::printf("%d silent clients held every slot for %.1f s; newcomers got %d busy answers\n", silentCount, seconds,
              busyAnswers);
  RecordProperty("saturated_seconds", std::to_string(seconds));
  EXPECT_TRUE(served);

  // Every silent client was closed without a byte.
  int closedSilently = 0;
  for (auto& client : silent) {
    bool closed = false;
    closedSilently += ReceiveUntilClosed(*client, 30, &closed).empty() && closed ? 1 : 0;
  }
  EXPECT_EQ(closedSilently, silentCount);
  silent.clear();
  EXPECT_TRUE(AllReleased());
}

}  // namespace
}  // namespace lumivo
