// A burst of connections that fills every slot leaves no memory behind once it is
// over: the threads that served in the upper slots end, and what they held goes
// back. Under Wine a thread that has run holds about 1 MiB for as long as it lives.
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "server/server_fixture.h"

namespace lumivo {
namespace {

// The process's working set, in KiB; private bytes where the system counts them.
struct Memory {
  long long workingSetKib = 0;
  long long privateKib = 0;
};

Memory Measure() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof(counters));
  return {static_cast<long long>(counters.WorkingSetSize / 1024), static_cast<long long>(counters.PrivateUsage / 1024)};
}

TEST_F(ServerTest, ABurstThatFillsEverySlotLeavesNoMemoryBehind) {
  constexpr int kBurst = kSlotCount + 20;
  Build(ServeMode::Hold);
  const std::uint16_t port = FreePort();
  ASSERT_TRUE(StartOn(port));
  const Memory before = Measure();

  // Idle clients: each says one word (the system hands a silent client over only
  // later) and then waits. The last ones hear that the server is busy.
  std::vector<std::unique_ptr<TcpSocket>> clients;
  for (int i = 0; i < kBurst; ++i) {
    clients.push_back(ConnectClient(port));
    ASSERT_NE(clients.back(), nullptr) << "client " << i;
    ASSERT_TRUE(clients.back()->Send("x")) << "client " << i;
  }
  ASSERT_TRUE(WaitInService(kSlotCount - 1));
  const Memory during = Measure();
  clients.clear();
  ASSERT_TRUE(WaitInService(0));

  // What the burst took, less a quarter, goes back as the upper slots' threads end.
  const long long grown = during.workingSetKib - before.workingSetKib;
  Memory after = Measure();
  EXPECT_TRUE(Eventually([&] {
    after = Measure();
    return after.workingSetKib - before.workingSetKib < grown / 4;
  }));
  std::printf("working set KiB before %lld, in the burst %lld, after %lld; private KiB %lld, %lld, %lld\n",
              before.workingSetKib, during.workingSetKib, after.workingSetKib, before.privateKib, during.privateKib,
              after.privateKib);
  EXPECT_TRUE(StopAndWait());
}

}  // namespace
}  // namespace lumivo
