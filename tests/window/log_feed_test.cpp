// LogFeed between worker threads and the window's thread, and the tail a log box keeps.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "window/log_feed.h"

namespace lumivo {
namespace {

TEST(LogFeed, WakesTheTakerOnlyWhenItWasEmpty) {
  LogFeed feed;
  EXPECT_TRUE(feed.Push("a\r\n"));
  EXPECT_FALSE(feed.Push("b\r\n"));
  EXPECT_EQ(feed.TakeAll(), (std::vector<Text>{"a\r\n", "b\r\n"}));
  EXPECT_TRUE(feed.TakeAll().empty());
  EXPECT_TRUE(feed.Push("c\r\n"));
}

TEST(LogFeed, KeepsTheNewestTextsWhenNobodyTakes) {
  LogFeed feed;
  const int pushed = kLogTailLines + 123;
  for (int i = 0; i < pushed; ++i) feed.Push(std::to_string(i) + "\r\n");
  std::vector<Text> taken = feed.TakeAll();
  ASSERT_EQ(taken.size(), static_cast<size_t>(kLogTailLines));
  EXPECT_EQ(taken.front(), std::to_string(pushed - kLogTailLines) + "\r\n");
  EXPECT_EQ(taken.back(), std::to_string(pushed - 1) + "\r\n");

  // Large texts are bounded by their bytes, but the newest always stays.
  const Text big(kLogPendingBytes / 4 + 1, 'x');
  for (int i = 0; i < 8; ++i) feed.Push(big);
  EXPECT_EQ(feed.TakeAll().size(), 3u);
  feed.Push(Text(kLogPendingBytes * 2, 'y'));
  EXPECT_EQ(feed.TakeAll().size(), 1u);
}

// Several workers push while the taker drains: every text arrives whole, each
// worker's in its order, none lost while the taker keeps up.
TEST(LogFeed, EachWorkersTextsArriveWholeAndInOrder) {
  constexpr int kWorkers = 6;
  constexpr int kTextsEach = 400;  // below the tail, so nothing may be dropped
  LogFeed feed;
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kTextsEach; ++i) feed.Push("worker " + std::to_string(w) + " text " + std::to_string(i) + "\r\n");
      --running;
    });
  }
  std::vector<int> next(kWorkers, 0);
  auto check = [&](const std::vector<Text>& texts) {
    for (const Text& text : texts) {
      int w = -1, i = -1;
      ASSERT_EQ(std::sscanf(text.c_str(), "worker %d text %d\r\n", &w, &i), 2) << text;
      ASSERT_TRUE(w >= 0 && w < kWorkers);
      ASSERT_EQ(text, "worker " + std::to_string(w) + " text " + std::to_string(i) + "\r\n");
      EXPECT_EQ(i, next[w]++);
    }
  };
  while (running > 0) check(feed.TakeAll());
  for (std::thread& t : workers) t.join();
  check(feed.TakeAll());
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(next[w], kTextsEach);
}

TEST(HiddenLogPace, DueAtFirstThenOncePerInterval) {
  using std::chrono::milliseconds;
  HiddenLogPace pace;
  const HiddenLogPace::Clock::time_point start{};
  const milliseconds interval(kHiddenLogDrawIntervalMs);
  EXPECT_TRUE(pace.Due(start));
  EXPECT_FALSE(pace.Due(start));
  EXPECT_FALSE(pace.Due(start + interval - milliseconds(1)));
  EXPECT_TRUE(pace.Due(start + interval));
  // The interval counts from the last time it was due.
  EXPECT_FALSE(pace.Due(start + 2 * interval - milliseconds(1)));
  EXPECT_TRUE(pace.Due(start + 2 * interval));
}

// A batch that fills the tail alone replaces what the box showed with exactly its last
// kLogTailLines lines; a shorter one is appended, and the box then drops its oldest
// lines beyond the tail.
TEST(LogTail, ABoxKeepsItsLastLinesWhateverTheBatches) {
  const struct {
    const char* name;
    int lines;
    bool replaces;
  } cases[] = {
      {"one line", 1, false},
      {"exactly the tail", kLogTailLines, false},
      {"one past the tail", kLogTailLines + 1, true},
      {"far past the tail", kLogTailLines * 2 + 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Text> texts;
    // Lone "\r" and "\n" end lines too; 中 checks that a GBK character passes whole.
    for (int i = 0; i < c.lines; ++i) texts.push_back("\xD6\xD0" + std::to_string(i) + (i % 3 ? "\r\n" : "\n"));
    const LogBatch batch = LogTail(texts, "\r\n");
    EXPECT_EQ(batch.replaces, c.replaces);
    const int kept = std::min(c.lines, kLogTailLines);
    Text expected;
    for (int i = c.lines - kept; i < c.lines; ++i) expected += "\xD6\xD0" + std::to_string(i) + "\r\n";
    EXPECT_EQ(batch.lines, expected);
  }
  // A box counts the empty line after its last line end.
  EXPECT_EQ(LinesBeyondTail(0), 0);
  EXPECT_EQ(LinesBeyondTail(kLogTailLines + 1), 0);
  EXPECT_EQ(LinesBeyondTail(kLogTailLines + 2), 1);
  EXPECT_EQ(LinesBeyondTail(3 * kLogTailLines), 2 * kLogTailLines - 1);
}

}  // namespace
}  // namespace lumivo
