#include "thumb/thumb_cache.h"

#include <utility>

namespace lumivo {
namespace {

// What an entry costs beyond its bytes and key: the list node, the map's node and the
// shared count, roughly, so that many tiny icons cannot pass the bound unseen.
constexpr std::size_t kEntryOverhead = 160;

}  // namespace

std::shared_ptr<const Bytes> ThumbCache::Get(const Text& key) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = byKey_.find(key);
  if (found == byKey_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->thumbnail;
}

void ThumbCache::Put(const Text& key, std::shared_ptr<const Bytes> thumbnail) {
  if (!thumbnail) return;
  const std::size_t charge = thumbnail->size() + 2 * key.size() + kEntryOverhead;
  if (charge > limit_) return;
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = byKey_.find(key);
  if (found != byKey_.end()) {
    // Two workers made the same thumbnail at once: the first one stays.
    order_.splice(order_.begin(), order_, found->second);
    return;
  }
  while (held_ + charge > limit_ && !order_.empty()) {
    held_ -= order_.back().charge;
    byKey_.erase(order_.back().key);
    order_.pop_back();
  }
  order_.push_front(Entry{key, std::move(thumbnail), charge});
  byKey_.emplace(key, order_.begin());
  held_ += charge;
}

std::size_t ThumbCache::HeldBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return held_;
}

std::size_t ThumbCache::Count() const {
  std::lock_guard<std::mutex> hold(lock_);
  return order_.size();
}

DecodeGate::Pass::Pass(DecodeGate& gate) : gate_(gate) {
  std::unique_lock<std::mutex> hold(gate_.lock_);
  gate_.freed_.wait(hold, [this] { return gate_.free_ > 0; });
  --gate_.free_;
}

DecodeGate::Pass::~Pass() {
  {
    std::lock_guard<std::mutex> hold(gate_.lock_);
    ++gate_.free_;
  }
  gate_.freed_.notify_one();
}

}  // namespace lumivo
