// Windows can kill a running worker; the other systems leave it to the process's end.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "server/server_fixture.h"
#include "server/worker_thread.h"

namespace lumivo {
namespace {

TEST(WorkerThreadWindows, TerminateKillsARunningThread) {
  std::atomic<int> beats{0};
  auto thread = WorkerThread::Create(1, [&](int) {
    for (int n = 0; n < 20000; ++n) {
      ++beats;
      std::this_thread::sleep_for(1ms);
    }
  }, true);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(Eventually([&] { return beats.load() > 0; }));
  EXPECT_TRUE(thread->Terminate());
  std::this_thread::sleep_for(100ms);
  const int after = beats.load();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(beats.load(), after);
}

}  // namespace
}  // namespace lumivo
