#include "window/log_feed.h"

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

}  // namespace lumivo
