// Stop pressed in the middle of hundreds of downloads, then Start again, many
// times: every download is whole and byte-identical or visibly cut short, and
// nothing is left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/census.h"
#include "server/client_sockets.h"
#include "server/download_check.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

class FaultTest : public FileServerTest {};

TEST_F(FaultTest, StopInTheMiddleOfHundredsOfDownloadsThenStartAgain) {
  constexpr int kReaders = 8;
  constexpr int kTransfers = 400;             // in service at once when the readers begin
  constexpr int kStopAfter = kTransfers / 4;  // finished downloads when Stop comes
  constexpr int kCycles = 50;
  const auto timeLimit = LongRun() ? 900s : 45s;  // the cycles stop early rather than run past this
  // Sizes from one piece to more than the system buffers, so that Stop finds transfers
  // at every stage. The large ones come late in the reading order: Stop finds them
  // under way, and only what the buffers held is read of them.
  const std::vector<Bytes> files = {Pattern(1000, 1), Pattern(64 * 1024, 2), Pattern(16 * 1024 * 1024, 3)};
  auto fileFor = [](int i) -> std::size_t { return i >= kTransfers / 2 && i % 20 == 0 ? 2 : i % 2; };
  for (std::size_t f = 0; f < files.size(); ++f) tree_.Write(Bytes("f").append(std::to_string(f)).append(".bin"), files[f]);
  ASSERT_EQ(Judge(Fetch(Get("/f0.bin")), files[0]), Download::Complete);
  ASSERT_TRUE(AllReleased());
  // On Windows the test framework gives a thread a watcher thread of its own the first
  // time it keeps a trace; the cycles below keep one, so the count before includes it.
  SCOPED_TRACE("stop cycles");
  const int handlesBefore = CountOpenHandles();
  const int threadsBefore = SettledThreadCount();

  std::map<std::string, int> outcomes;
  std::int64_t bytesChecked = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  int cycles = 0;
  // Two cycles always run, however slow the machine: the second shows a restarted server
  // stopped in the middle again. Further ones run while time is left.
  for (; cycles < kCycles && (cycles < 2 || std::chrono::steady_clock::now() < deadline); ++cycles) {
    SCOPED_TRACE("cycle " + std::to_string(cycles));
    // Every download asked for before any is read; each connection taken before the next.
    std::vector<std::unique_ptr<TcpSocket>> clients;
    const std::size_t logged = window_.ClientLog().size();
    for (int i = 0; i < kTransfers; ++i) {
      // Small receive buffers keep the large downloads from fitting the system's buffers whole.
      auto client = std::make_unique<TcpSocket>();
      ASSERT_TRUE(client->Create() && SetReceiveBuffer(client->Handle(), 16 * 1024));
      ASSERT_TRUE(client->Connect("127.0.0.1", port_));
      ASSERT_TRUE(client->Send(Get("/f" + std::to_string(fileFor(i)) + ".bin"))) << i;
      clients.push_back(std::move(client));
      ASSERT_TRUE(window_.WaitClientLog(logged + i + 1, kPatience));
    }
    std::mutex lock;
    std::atomic<int> finished{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
      readers.emplace_back([&, r] {
        for (int i = r; i < kTransfers; i += kReaders) {
          const Bytes& file = files[fileFor(i)];
          bool closed = false;
          const Bytes got = ReceiveUntilClosed(*clients[static_cast<std::size_t>(i)], 30, &closed);
          const std::string name = closed ? NameOf(Judge(got, file)) : "left waiting";
          ++finished;
          std::lock_guard<std::mutex> hold(lock);
          ++outcomes[name];
          if (name == "complete") bytesChecked += static_cast<std::int64_t>(file.size());
        }
      });
    }
    ASSERT_TRUE(Eventually([&] { return finished.load() >= kStopAfter; }));
    server_->Stop();
    for (auto& reader : readers) reader.join();
    clients.clear();
    ASSERT_TRUE(window_.WaitServing(false, kPatience));
    ASSERT_TRUE(StartAgain());
    // The new run serves at once.
    ASSERT_EQ(Judge(Fetch(Get("/f1.bin")), files[1]), Download::Complete);
  }
  std::string all;
  for (const auto& [name, count] : outcomes) all += name + "=" + std::to_string(count) + " ";
  std::printf("%d cycles of %d downloads, Stop after %d of them: %s; %lld bytes checked\n", cycles, kTransfers,
              kStopAfter, all.c_str(), static_cast<long long>(bytesChecked));
  EXPECT_GE(cycles, 2);
  EXPECT_EQ(outcomes.count("WRONG"), 0u) << all;
  EXPECT_EQ(outcomes.count("left waiting"), 0u) << all;
  EXPECT_EQ(outcomes.count("busy"), 0u) << all;
  EXPECT_GT(outcomes["complete"], 0);
  EXPECT_GT(outcomes["cut"], 0) << "Stop never met a transfer under way";

  EXPECT_TRUE(AllReleased());
  EXPECT_TRUE(Eventually([&] { return CountOpenHandles() <= handlesBefore; }))
      << CountOpenHandles() << " handles open, " << handlesBefore << " before";
  EXPECT_TRUE(Eventually([&] { return CountThreads() <= threadsBefore; }))
      << CountThreads() << " threads, " << threadsBefore << " before";
}

}  // namespace
}  // namespace lumivo
