// ThumbCache: made thumbnails kept in memory (never on disk), bounded in bytes, the
// least recently used given up first; and DecodeGate, which bounds how many are made
// at once. Both are shared by every worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/gbk_text.h"

namespace lumivo {

class ThumbCache {
 public:
  explicit ThumbCache(std::size_t limitBytes) : limit_(limitBytes) {}

  // The thumbnail kept under key, made most recently used; null when none is.
  std::shared_ptr<const Bytes> Get(const Text& key);
  // Keeps thumbnail under key, giving up the least recently used until the total fits
  // the limit; one larger than the whole limit is not kept.
  void Put(const Text& key, std::shared_ptr<const Bytes> thumbnail);
  // The bytes counted for what is kept now, and the count of thumbnails.
  std::size_t HeldBytes() const;
  std::size_t Count() const;

 private:
  struct Entry {
    Text key;
    std::shared_ptr<const Bytes> thumbnail;
    std::size_t charge = 0;
  };

  const std::size_t limit_;
  mutable std::mutex lock_;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<Text, std::list<Entry>::iterator> byKey_;
  std::size_t held_ = 0;
};

// Lets at most limit holders through at once; the others wait their turn.
class DecodeGate {
 public:
  explicit DecodeGate(int limit) : free_(limit) {}

  // Holds one of the places while it lives.
  class Pass {
   public:
    explicit Pass(DecodeGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    DecodeGate& gate_;
  };

 private:
  std::mutex lock_;
  std::condition_variable freed_;
  int free_;
};

}  // namespace lumivo
