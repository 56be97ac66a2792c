/*
 * MemoryWindow keeps in memory what the code under test reports to a window (port text, serving
 * changes, client and request lines, messages) so a test can read or wait for it from another
 * thread. Every member takes the one lock_; readers return copies, so a caller never holds a
 * reference into shared state. The serving and log setters notify changed_, which the Wait methods
 * sleep on; ShowMessage records the message and replies with the answer set by AnswerMessagesWith.
 */
#include "support/memory_window.h"

namespace lumivo {

void MemoryWindow::AnswerMessagesWith(int answer) {
  std::lock_guard<std::mutex> hold(lock_);
  answer_ = answer;
}

std::vector<Text> MemoryWindow::PortWrites() const {
  std::lock_guard<std::mutex> hold(lock_);
  return portWrites_;
}

std::vector<bool> MemoryWindow::ServingChanges() const {
  std::lock_guard<std::mutex> hold(lock_);
  return servingChanges_;
}

bool MemoryWindow::Serving() const {
  std::lock_guard<std::mutex> hold(lock_);
  return serving_;
}

std::vector<Text> MemoryWindow::ClientLog() const {
  std::lock_guard<std::mutex> hold(lock_);
  return clientLog_;
}

std::vector<Text> MemoryWindow::RequestLog() const {
  std::lock_guard<std::mutex> hold(lock_);
  return requestLog_;
}

std::vector<MemoryWindow::Message> MemoryWindow::Messages() const {
  std::lock_guard<std::mutex> hold(lock_);
  return messages_;
}

// wait_for with a predicate checks first, so a state already reached returns true at once; false
// means limit passed without it.
bool MemoryWindow::WaitServing(bool serving, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return serving_ == serving; });
}

// Waits for at least count lines, so lines added later do not make it miss.
bool MemoryWindow::WaitClientLog(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return clientLog_.size() >= count; });
}

bool MemoryWindow::WaitRequestLog(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return requestLog_.size() >= count; });
}

void MemoryWindow::SetPortText(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  portWrites_.push_back(text);
}

void MemoryWindow::ServingChanged(bool serving) {
  std::lock_guard<std::mutex> hold(lock_);
  serving_ = serving;
  servingChanges_.push_back(serving);
  // notify_all, as several Wait calls on different conditions may share changed_.
  changed_.notify_all();
}

void MemoryWindow::AppendClientLog(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  clientLog_.push_back(text);
  changed_.notify_all();
}

void MemoryWindow::AppendRequestLog(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  requestLog_.push_back(text);
  changed_.notify_all();
}

// No notify here: no Wait method watches messages.
int MemoryWindow::ShowMessage(const Text& text, int style) {
  std::lock_guard<std::mutex> hold(lock_);
  messages_.push_back({text, style});
  return answer_;
}

}  // namespace lumivo
