// The real file server on loopback over a temporary web root, for tests that
// judge whole downloads: a fixture with the page it serves, and request helpers.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "server/server.h"
#include "server/server_fixture.h"
#include "support/memory_window.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {

// Bytes of the page every FileServerTest serves as /page.htm.
constexpr std::size_t kPageSize = 4000;

// Content of n bytes that shows where every byte came from; seeds give other contents.
Bytes Pattern(std::size_t n, int seed = 0);

// A GET request for target with the given extra header lines.
Bytes Get(const Text& target, const Text& headers = "");

// True when the long variants run too (LUMIVO_LONG_TESTS=1, see tests/server/run_long.sh).
bool LongRun();

class FileServerTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Sends request whole and returns everything the server sent until it closed.
  Bytes Fetch(const Bytes& request);
  // Waits until only the waiting worker holds a slot.
  bool AllReleased(std::chrono::milliseconds limit = kPatience);
  int BusySlots();
  // Starts on port_ again after a Stop; true when it runs.
  bool StartAgain();

  WinsockInit network_;
  TempTree tree_;
  MemoryWindow window_;
  std::unique_ptr<Server> server_;
  std::uint16_t port_ = 0;
  Bytes page_;
};

}  // namespace lumivo
