#include "http/page_share.h"

#include <cstdint>
#include <cstdio>
#include <utility>

namespace lumivo {
namespace {

bool SameStamp(const FileTime& a, const FileTime& b) {
  return a.seconds == b.seconds && a.nanoseconds == b.nanoseconds;
}

}  // namespace

Text PageTag(const Bytes& bytes) {
  // FNV-1a over every byte: any change of what the page shows changes the tag.
  constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  std::uint64_t hash = kOffsetBasis;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  char tag[48];
  std::snprintf(tag, sizeof tag, "\"p%llx-%016llx\"", static_cast<unsigned long long>(bytes.size()),
                static_cast<unsigned long long>(hash));
  return tag;
}

PageShare::PageShare(std::chrono::milliseconds freshness, int makers) : freshness_(freshness), makers_(makers) {}

SharedPage PageShare::Get(const Text& key, const FileTime& stamp, const std::function<SharedPage()>& make) {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    Slot& slot = slots_[key];
    if (slot.making && SameStamp(slot.stamp, stamp)) {
      ++slot.waiting;
      changed_.wait(hold, [&slot] { return !slot.making; });
      --slot.waiting;
      SharedPage page = slot.held;
      if (slot.waiting == 0) slot.held.reset();  // the last to take it leaves the page to its answers
      if (page) return page;
      continue;  // the making failed: try again, in turn
    }
    if (!slot.making && SameStamp(slot.stamp, stamp) && Clock::now() - slot.madeAt < freshness_) {
      if (SharedPage page = slot.page.lock()) return page;
    }
    // Another version of this page being made, or every maker busy: wait for a change.
    if (!slot.making && making_ < makers_) break;
    changed_.wait(hold);
  }
  {
    Slot& slot = slots_[key];
    slot.making = true;
    slot.stamp = stamp;
    ++making_;
  }
  SharedPage page;
  // However make ends (a failed allocation included), the slot is left made and the
  // turn is given back: otherwise its waiters would wait for ever.
  struct Finish {
    PageShare& share;
    std::unique_lock<std::mutex>& hold;
    const Text& key;
    SharedPage& page;
    ~Finish() {
      hold.lock();
      Slot& slot = share.slots_[key];
      slot.making = false;
      slot.page = page;
      slot.held = slot.waiting > 0 ? page : nullptr;
      slot.madeAt = Clock::now();
      --share.making_;
      share.Prune();
      share.changed_.notify_all();
    }
  };
  {
    const Finish finish{*this, hold, key, page};
    hold.unlock();
    page = make();
  }
  return page;
}

void PageShare::Prune() {
  for (auto at = slots_.begin(); at != slots_.end();) {
    const Slot& slot = at->second;
    if (!slot.making && slot.waiting == 0 && slot.page.expired()) {
      at = slots_.erase(at);
    } else {
      ++at;
    }
  }
}

}  // namespace lumivo
