// MemoryWindow: the engine's window kept in memory for tests. It records what the
// engine does to it, answers message boxes as the test says, and lets a test wait
// until the serving or a log reaches a state. Safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "server/control_window.h"

namespace lumivo {

class MemoryWindow : public ControlWindow {
 public:
  struct Message {
    Text text;
    int style;
  };

  // What every later message box answers (kAnswerOk at first).
  void AnswerMessagesWith(int answer);

  // What the engine did, in order.
  std::vector<Text> PortWrites() const;
  std::vector<bool> ServingChanges() const;
  // Whether the latest change the engine told began the serving.
  bool Serving() const;
  std::vector<Text> ClientLog() const;
  std::vector<Text> RequestLog() const;
  std::vector<Message> Messages() const;

  // Waits up to limit for the serving to be in state serving; true when it is.
  bool WaitServing(bool serving, std::chrono::milliseconds limit);
  // Waits up to limit for at least count client log lines; true when they came.
  bool WaitClientLog(std::size_t count, std::chrono::milliseconds limit);
  // Waits up to limit for at least count request log lines; true when they came.
  bool WaitRequestLog(std::size_t count, std::chrono::milliseconds limit);

  void SetPortText(const Text& text) override;
  void ServingChanged(bool serving) override;
  void AppendClientLog(const Text& text) override;
  void AppendRequestLog(const Text& text) override;
  int ShowMessage(const Text& text, int style) override;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool serving_ = false;
  int answer_ = kAnswerOk;
  std::vector<Text> portWrites_;
  std::vector<bool> servingChanges_;
  std::vector<Text> clientLog_;
  std::vector<Text> requestLog_;
  std::vector<Message> messages_;
};

}  // namespace lumivo
