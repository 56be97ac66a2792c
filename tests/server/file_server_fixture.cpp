#include "server/file_server_fixture.h"

#include <cstdlib>

#include "server/census.h"
#include "server/answer_request.h"

namespace lumivo {

Bytes Pattern(std::size_t n, int seed) {
  Bytes bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26 + seed) % 26);
  return bytes;
}

Bytes Get(const Text& target, const Text& headers) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

bool LongRun() {
  const char* value = std::getenv("LUMIVO_LONG_TESTS");
  return value != nullptr && value[0] == '1';
}

void FileServerTest::SetUp() {
  RaiseHandleLimit(8192);
  network_.Start();
  page_ = Pattern(kPageSize);
  tree_.Write("page.htm", page_);
  server_ = std::make_unique<Server>(window_, AnswerRequest);
  server_->Prepare();
  port_ = FreePort();
  ASSERT_TRUE(StartAgain());
}

void FileServerTest::TearDown() {
  server_->Stop();
  EXPECT_TRUE(window_.WaitServing(false, kPatience));
  server_.reset();
}

bool FileServerTest::StartAgain() {
  const std::size_t before = window_.ServingChanges().size();
  server_->Start({std::to_string(port_), tree_.Root()});
  // Serving begins before Start returns; the history tells, not the state.
  const std::vector<bool> changes = window_.ServingChanges();
  return changes.size() > before && changes[before];
}

Bytes FileServerTest::Fetch(const Bytes& request) {
  auto client = ConnectClient(port_);
  if (!client) return "no connection";
  if (!request.empty() && !client->Send(request)) return "send failed";
  bool closed = false;
  Bytes answer = ReceiveUntilClosed(*client, 30, &closed);
  return closed ? answer : "not closed: " + answer;
}

bool FileServerTest::AllReleased(std::chrono::milliseconds limit) {
  return Eventually([this] { return server_->ConnectionsInService() == 0; }, limit);
}

int FileServerTest::BusySlots() {
  int busy = 0;
  for (int slot = 1; slot <= server_->PoolSize(); ++slot) busy += server_->IsSlotBusy(slot) ? 1 : 0;
  return busy;
}

}  // namespace lumivo
