// TusTable: the resumable uploads made and not yet ended, in memory only (nothing is
// remembered between runs): each with its part file, the folder it answers under,
// its length and the bytes on disk. One writer at a time per upload; uploads left
// idle too long, and all of them at Stop, are removed with their part files. A
// finished upload still answers for a while under the name its file was saved as.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "base/gbk_text.h"
#include "upload/tus_protocol.h"

namespace lumivo {

// How long an upload waits for its next byte before it is removed with its part. A
// phone whose screen locks, or that is put aside on a slow network, comes back after
// minutes or hours and resumes; a part left for longer than an afternoon is someone's
// abandoned upload holding disk space.
constexpr std::chrono::hours kTusIdleLimit{6};
// Uploads open at once. The page sends a handful at a time and each open one holds a
// part file (and on Windows its handle); a client making more is refused, not served
// until the disk's handles or space run out.
constexpr int kTusMaxUploads = 256;
// How long a finished upload still answers: a client whose last answer was lost asks
// again (on a phone, once it has its network back) and must learn the file is whole
// rather than start it over as a second copy.
constexpr std::chrono::minutes kTusFinishedKeep{10};
// How often uploads left idle are looked for when no request comes (or the idle limit,
// when shorter): a part given up is removed within this much of its limit.
constexpr std::chrono::minutes kTusSweepEvery{1};
// How long a new writer of an upload waits for the one it displaced to leave (see Take).
constexpr std::chrono::seconds kTusTakeOverWait{5};

template <class Part>
class TusTable {
 public:
  using Clock = std::chrono::steady_clock;

  // One upload as the table keeps it.
  struct Upload {
    Text folder;               // the target of the folder it was made under (below the key)
    Text name;                 // the safe name its finished file is given
    std::int64_t length = 0;   // Upload-Length
    std::int64_t offset = 0;   // bytes on disk
    std::unique_ptr<Part> part;
    bool finished = false;     // the file is made (the part gone); offset is length
    Text savedName;            // once finished: the name the file was saved under
  };

 private:
  struct Entry {
    Upload upload;
    Clock::time_point lastUsed;
    bool busy = false;
    bool ended = false;
    // Called to end the writer that holds the upload (its connection shut down).
    std::function<void()> interrupt;
  };

 public:
  // A writer's hold on one upload; the upload is free again when it goes.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept : table_(std::exchange(other.table_, nullptr)), entry_(std::move(other.entry_)) {}
    Lease& operator=(Lease&& other) noexcept {
      if (this != &other) {
        Release();
        table_ = std::exchange(other.table_, nullptr);
        entry_ = std::move(other.entry_);
      }
      return *this;
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { Release(); }

    explicit operator bool() const { return entry_ != nullptr; }
    // The upload held; its part is the holder's alone. Offset changes go through SetOffset.
    Upload& operator*() const { return entry_->upload; }
    Upload* operator->() const { return &entry_->upload; }
    // Records the bytes on disk, seen at once by HEAD.
    void SetOffset(std::int64_t offset) {
      std::lock_guard<std::mutex> hold(table_->lock_);
      entry_->upload.offset = offset;
      entry_->lastUsed = Clock::now();
    }
    // What ends the holder's writing when a newer writer of the upload comes; called
    // on the newcomer's thread.
    void SetInterrupt(std::function<void()> interrupt) {
      std::lock_guard<std::mutex> hold(table_->lock_);
      entry_->interrupt = std::move(interrupt);
    }
    // The upload's file was saved as savedName: its part goes now, and the upload
    // answers as finished until kTusFinishedKeep (or the idle limit) has passed.
    void Finish(const Text& savedName) {
      entry_->upload.part.reset();
      std::lock_guard<std::mutex> hold(table_->lock_);
      entry_->upload.finished = true;
      entry_->upload.savedName = savedName;
      entry_->upload.offset = entry_->upload.length;
      entry_->lastUsed = Clock::now();
    }
    // The upload leaves the table (refused or ended); its part goes with the lease.
    void End() {
      if (table_) table_->Remove(entry_);
    }

   private:
    friend class TusTable;
    Lease(TusTable* table, std::shared_ptr<Entry> entry) : table_(table), entry_(std::move(entry)) {}
    void Release() {
      if (table_) table_->Return(entry_);
      table_ = nullptr;
      // The last holder of an ended entry destroys its part (the file removed) here.
      entry_.reset();
    }
    TusTable* table_ = nullptr;
    std::shared_ptr<Entry> entry_;
  };

  // What Take and Peek found.
  enum class Found { Yes, Unknown, Busy };
  // What Add did.
  enum class Added { Yes, Full, NoId };

  explicit TusTable(int maxUploads = kTusMaxUploads, Clock::duration idleLimit = kTusIdleLimit)
      : maxUploads_(maxUploads), idleLimit_(idleLimit) {}
  TusTable(const TusTable&) = delete;
  TusTable& operator=(const TusTable&) = delete;
  ~TusTable() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    sweep_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    Clear();
  }

  // Changes the idle limit (tests shorten it).
  void SetIdleLimit(Clock::duration limit) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      idleLimit_ = limit;
    }
    sweep_.notify_all();
  }

  // Takes upload in under a new ID, which id receives; Full when kTusMaxUploads are
  // open (after the idle ones, and if need be the oldest finished one, are removed),
  // NoId when the random source failed.
  Added Add(Upload upload, Text& id) {
    Expire();
    std::shared_ptr<Entry> entry = std::make_shared<Entry>();
    entry->upload = std::move(upload);
    entry->lastUsed = Clock::now();
    for (int attempt = 0; attempt < 4; ++attempt) {
      const Text fresh = NewTusId();
      if (fresh.empty()) return Added::NoId;
      std::lock_guard<std::mutex> hold(lock_);
      // A finished upload only answers a lost answer's question: a new one goes first.
      if (static_cast<int>(entries_.size()) >= maxUploads_ && !DropOldestFinishedLocked()) return Added::Full;
      if (entries_.emplace(fresh, entry).second) {
        id = fresh;
        // The first upload starts the look for idle ones; a server that never takes
        // one runs no thread for it.
        if (!sweeper_.joinable()) sweeper_ = std::thread([this] { Sweep(); });
        return Added::Yes;
      }
    }
    return Added::NoId;
  }

  // Holds the upload id made under folder for writing; Unknown when no such upload
  // (or one of another folder), Busy when another writer holds it and cannot be asked
  // to end, or still holds it kTusTakeOverWait after it was asked. A client that writes again has given up
  // its earlier connection (a phone on a new access point); that one may not have
  // noticed yet, so it is ended rather than left to hold the upload until it times out.
  Lease Take(const Text& id, const Text& folder, Found& found) {
    Expire();
    std::unique_lock<std::mutex> hold(lock_);
    std::shared_ptr<Entry> entry = FindLocked(id, folder);
    if (!entry) {
      found = Found::Unknown;
      return Lease();
    }
    if (entry->busy) {
      // A holder that cannot be ended is left alone.
      std::function<void()> interrupt = std::exchange(entry->interrupt, nullptr);
      if (!interrupt) {
        found = Found::Busy;
        return Lease();
      }
      // Under the lock: the holder cannot leave meanwhile, so whatever interrupt ends
      // (a connection's handle) is still the holder's and not yet another's.
      interrupt();
      freed_.wait_for(hold, kTusTakeOverWait, [&] { return !entry->busy || entry->ended; });
      if (entry->ended) {
        found = Found::Unknown;
        return Lease();
      }
      if (entry->busy) {
        found = Found::Busy;
        return Lease();
      }
    }
    entry->busy = true;
    entry->lastUsed = Clock::now();
    found = Found::Yes;
    return Lease(this, std::move(entry));
  }

  // The length and the bytes on disk of the upload id made under folder, and once it
  // is finished the name its file was saved under (empty before).
  Found Peek(const Text& id, const Text& folder, std::int64_t& length, std::int64_t& offset,
             Text* savedName = nullptr) {
    Expire();
    std::lock_guard<std::mutex> hold(lock_);
    const std::shared_ptr<Entry> entry = FindLocked(id, folder);
    if (!entry) return Found::Unknown;
    length = entry->upload.length;
    offset = entry->upload.offset;
    if (savedName) *savedName = entry->upload.finished ? entry->upload.savedName : Text();
    return Found::Yes;
  }

  // Removes the upload id made under folder with its part; Busy while a writer holds it.
  Found Terminate(const Text& id, const Text& folder) {
    Found found = Found::Unknown;
    Lease lease = Take(id, folder, found);
    if (lease) lease.End();
    return found;
  }

  // Removes the uploads idle longer than the idle limit, with their parts, and the
  // finished ones kept longer than kTusFinishedKeep (or the idle limit, when shorter).
  void Expire() {
    std::vector<std::shared_ptr<Entry>> gone;
    {
      std::lock_guard<std::mutex> hold(lock_);
      const Clock::time_point now = Clock::now();
      const Clock::duration finishedLimit = std::min<Clock::duration>(kTusFinishedKeep, idleLimit_);
      for (auto it = entries_.begin(); it != entries_.end();) {
        const Clock::duration limit = it->second->upload.finished ? finishedLimit : idleLimit_;
        if (!it->second->busy && now - it->second->lastUsed > limit) {
          it->second->ended = true;
          gone.push_back(std::move(it->second));
          it = entries_.erase(it);
        } else {
          ++it;
        }
      }
    }
    // The parts go here, out of the lock: removing a file may take a while.
  }

  // Removes every upload: the parts of those not being written go at once, the others'
  // when their writers leave. Writers still running are asked to end (under the lock,
  // as in Take).
  void Clear() {
    std::vector<std::shared_ptr<Entry>> gone;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (auto& [id, entry] : entries_) {
        entry->ended = true;
        if (entry->interrupt) std::exchange(entry->interrupt, nullptr)();
        gone.push_back(std::move(entry));
      }
      entries_.clear();
    }
    freed_.notify_all();
  }

  // Uploads open now (the finished ones still answering not counted).
  int Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [](const auto& e) { return !e.second->upload.finished; }));
  }

 private:
  // Removes the finished upload that answered longest ago and is not held; false when none.
  bool DropOldestFinishedLocked() {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      const Entry& entry = *it->second;
      if (entry.upload.finished && !entry.busy && (oldest == entries_.end() || entry.lastUsed < oldest->second->lastUsed)) {
        oldest = it;
      }
    }
    if (oldest == entries_.end()) return false;
    // A finished upload holds no part: nothing to remove out of the lock.
    oldest->second->ended = true;
    entries_.erase(oldest);
    return true;
  }

  std::shared_ptr<Entry> FindLocked(const Text& id, const Text& folder) const {
    if (!IsTusIdForm(id)) return nullptr;
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second->upload.folder != folder) return nullptr;
    return it->second;
  }

  // The sweeper's body: Expire every kTusSweepEvery (or idle limit) until the table goes.
  void Sweep() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
      sweep_.wait_for(hold, std::min<Clock::duration>(kTusSweepEvery, idleLimit_));
      if (stopping_) break;
      hold.unlock();
      Expire();
      hold.lock();
    }
  }

  void Return(const std::shared_ptr<Entry>& entry) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      entry->busy = false;
      entry->interrupt = nullptr;
      entry->lastUsed = Clock::now();
    }
    freed_.notify_all();
  }

  void Remove(const std::shared_ptr<Entry>& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entry->ended = true;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->second == entry) {
        entries_.erase(it);
        break;
      }
    }
  }

  const int maxUploads_;
  Clock::duration idleLimit_;
  mutable std::mutex lock_;
  std::condition_variable freed_;
  std::map<Text, std::shared_ptr<Entry>> entries_;  // under lock_
  bool stopping_ = false;  // under lock_
  std::condition_variable sweep_;
  std::thread sweeper_;
};

}  // namespace lumivo
