#include "support/memory_window.h"

namespace lumivo {

void MemoryWindow::TypePort(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  port_ = text;
}

void MemoryWindow::TypeWebRoot(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  webRoot_ = text;
}

void MemoryWindow::AnswerMessagesWith(int answer) {
  std::lock_guard<std::mutex> hold(lock_);
  answer_ = answer;
}

std::vector<Text> MemoryWindow::PortWrites() const {
  std::lock_guard<std::mutex> hold(lock_);
  return portWrites_;
}

std::vector<bool> MemoryWindow::StartChanges() const {
  std::lock_guard<std::mutex> hold(lock_);
  return startChanges_;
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

std::vector<bool> MemoryWindow::OnTopChanges() const {
  std::lock_guard<std::mutex> hold(lock_);
  return onTopChanges_;
}

bool MemoryWindow::WaitStartEnabled(bool enabled, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return startEnabled_ == enabled; });
}

bool MemoryWindow::WaitClientLog(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return clientLog_.size() >= count; });
}

bool MemoryWindow::WaitRequestLog(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, limit, [&] { return requestLog_.size() >= count; });
}

Text MemoryWindow::PortText() {
  std::lock_guard<std::mutex> hold(lock_);
  return port_;
}

void MemoryWindow::SetPortText(const Text& text) {
  std::lock_guard<std::mutex> hold(lock_);
  port_ = text;
  portWrites_.push_back(text);
}

Text MemoryWindow::WebRootText() {
  std::lock_guard<std::mutex> hold(lock_);
  return webRoot_;
}

bool MemoryWindow::StartEnabled() {
  std::lock_guard<std::mutex> hold(lock_);
  return startEnabled_;
}

void MemoryWindow::SetStartEnabled(bool enabled) {
  std::lock_guard<std::mutex> hold(lock_);
  startEnabled_ = enabled;
  startChanges_.push_back(enabled);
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

int MemoryWindow::ShowMessage(const Text& text, int style) {
  std::lock_guard<std::mutex> hold(lock_);
  messages_.push_back({text, style});
  return answer_;
}

void MemoryWindow::SetAlwaysOnTop(bool onTop) {
  std::lock_guard<std::mutex> hold(lock_);
  onTopChanges_.push_back(onTop);
}

}  // namespace lumivo
