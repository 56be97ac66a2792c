// One made page shared among the requests for the same unchanged thing, and a
// bound on how many different pages are made at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "http/page_share.h"

namespace lumivo {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 30s;  // how long a test waits for what it expects
constexpr auto kLongFreshness = std::chrono::hours(1);  // never runs out within a test

// A gate the makers wait at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return open_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
};

SharedPage PageOf(const Bytes& bytes) {
  auto page = std::make_shared<MadePage>();
  page->bytes = bytes;
  page->etag = PageTag(bytes);
  return page;
}

// Polls until condition holds or kPatience has passed.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(PageShareTest, ConcurrentRequestsForOneVersionShareOneMaking) {
  PageShare share(kLongFreshness, 2);
  std::atomic<int> made{0};
  Gate gate;
  const auto make = [&]() {
    ++made;
    gate.Pass();
    return PageOf("page");
  };
  constexpr int kRequests = 8;
  std::vector<SharedPage> pages(kRequests);
  std::vector<std::thread> requests;
  for (int i = 0; i < kRequests; ++i) {
    requests.emplace_back([&, i] { pages[i] = share.Get("/f/", FileTime{100, 5}, make); });
  }
  ASSERT_TRUE(WaitUntil([&] { return made.load() >= 1; }));
  gate.Open();
  for (std::thread& request : requests) request.join();
  EXPECT_EQ(made.load(), 1);
  for (const SharedPage& page : pages) {
    ASSERT_TRUE(page);
    EXPECT_EQ(page.get(), pages[0].get());  // one copy of the bytes, whoever sends them
  }
  // While an answer holds it: the same page; another stamp or key: another making.
  EXPECT_EQ(share.Get("/f/", FileTime{100, 5}, make).get(), pages[0].get());
  EXPECT_EQ(made.load(), 1);
  EXPECT_NE(share.Get("/f/", FileTime{100, 6}, make).get(), pages[0].get());
  EXPECT_NE(share.Get("/g/", FileTime{100, 5}, make).get(), pages[0].get());
  EXPECT_EQ(made.load(), 3);
}

TEST(PageShareTest, KeepsNoPageAliveAndGivesNoneTooOld) {
  std::atomic<int> made{0};
  const auto make = [&]() {
    ++made;
    return PageOf("page " + std::to_string(made.load()));
  };
  PageShare share(kLongFreshness, 2);
  { const SharedPage first = share.Get("/f/", FileTime{1, 0}, make); }
  // Nobody holds the first page any more: it is gone, and a new one is made.
  const SharedPage second = share.Get("/f/", FileTime{1, 0}, make);
  EXPECT_EQ(second->bytes, "page 2");

  PageShare noFreshness(0ms, 2);
  const SharedPage held = noFreshness.Get("/f/", FileTime{1, 0}, make);
  EXPECT_NE(noFreshness.Get("/f/", FileTime{1, 0}, make).get(), held.get());
  EXPECT_EQ(made.load(), 4);
}

TEST(PageShareTest, AFailedMakingIsTriedAgain) {
  PageShare share(kLongFreshness, 2);
  int tries = 0;
  const auto failing = [&]() -> SharedPage {
    ++tries;
    return nullptr;
  };
  EXPECT_FALSE(share.Get("/f/", FileTime{1, 0}, failing));
  EXPECT_FALSE(share.Get("/f/", FileTime{1, 0}, failing));
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(share.Get("/f/", FileTime{1, 0}, [] { return PageOf("ok"); })->bytes, "ok");
}

TEST(PageShareTest, NoMoreThanTheMakersMakeAtOnce) {
  constexpr int kMakers = 2;
  constexpr int kFolders = 5;
  PageShare share(kLongFreshness, kMakers);
  std::atomic<int> making{0}, most{0}, made{0};
  Gate gate;
  const auto make = [&]() {
    const int now = ++making;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    gate.Pass();
    --making;
    ++made;
    return PageOf("page");
  };
  std::vector<std::thread> requests;
  for (int i = 0; i < kFolders; ++i) {
    requests.emplace_back([&, i] { EXPECT_TRUE(share.Get("/f" + std::to_string(i) + "/", FileTime{}, make)); });
  }
  ASSERT_TRUE(WaitUntil([&] { return making.load() == kMakers; }));
  gate.Open();
  for (std::thread& request : requests) request.join();
  EXPECT_EQ(made.load(), kFolders);
  EXPECT_EQ(most.load(), kMakers);
}

TEST(PageShareTest, TheTagFollowsEveryByte) {
  EXPECT_EQ(PageTag("abc"), PageTag("abc"));
  EXPECT_NE(PageTag("abc"), PageTag("abd"));
  EXPECT_NE(PageTag("abc"), PageTag("abc "));
  const Text tag = PageTag("");
  EXPECT_EQ(tag.front(), '"');
  EXPECT_EQ(tag.back(), '"');
}

}  // namespace
}  // namespace lumivo
