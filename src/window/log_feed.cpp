#include "window/log_feed.h"

#include <algorithm>
#include <utility>

namespace lumivo {

bool LogFeed::Push(Text text) {
  std::lock_guard<std::mutex> hold(Lock_);
  bool wasEmpty = Texts_.empty();
  Bytes_ += text.size();
  Texts_.push_back(std::move(text));
  // A window far behind would only scroll these out of its tail again.
  while (Texts_.size() > 1 && (Texts_.size() > static_cast<std::size_t>(kLogTailLines) || Bytes_ > kLogPendingBytes)) {
    Bytes_ -= Texts_.front().size();
    Texts_.pop_front();
  }
  return wasEmpty;
}

std::vector<Text> LogFeed::TakeAll() {
  std::lock_guard<std::mutex> hold(Lock_);
  std::vector<Text> taken(std::make_move_iterator(Texts_.begin()), std::make_move_iterator(Texts_.end()));
  Texts_.clear();
  Bytes_ = 0;
  return taken;
}

bool HiddenLogPace::Due(Clock::time_point now) {
  if (LastDue_ && now - *LastDue_ < std::chrono::milliseconds(kHiddenLogDrawIntervalMs)) return false;
  LastDue_ = now;
  return true;
}

Text JoinLogLines(const std::vector<Text>& texts, const Text& lineEnd) {
  Text joined;
  for (const Text& text : texts) {
    // The bytes 0D and 0A are never part of a GBK character, so they can be looked at one by one.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\r' || c == '\n') {
        joined += lineEnd;
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        joined += c;
      }
    }
  }
  return joined;
}

LogBatch LogTail(const std::vector<Text>& texts, const Text& lineEnd) {
  Text lines = JoinLogLines(texts, lineEnd);
  // Every line end holds one '\n', which no GBK character holds.
  int ends = 0;
  for (std::size_t i = lines.size(); i-- > 0;) {
    if (lines[i] == '\n' && ++ends > kLogTailLines) return {lines.substr(i + 1), true};
  }
  return {std::move(lines), false};
}

int LinesBeyondTail(int lines) { return std::max(0, lines - 1 - kLogTailLines); }

}  // namespace lumivo
