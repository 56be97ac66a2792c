// TusTable: the resumable uploads made and not yet ended, in memory only (nothing is
// remembered between runs): each with its part file, the folder it answers under,
// its length and the bytes on disk. One writer at a time per upload; uploads left
// idle too long, and all of them at Stop, are removed with their part files.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
    // The upload leaves the table (finished or refused); its part goes with the lease.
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
  ~TusTable() { Clear(); }

  // Changes the idle limit (tests shorten it).
  void SetIdleLimit(Clock::duration limit) {
    std::lock_guard<std::mutex> hold(lock_);
    idleLimit_ = limit;
  }

  // Takes upload in under a new ID, which id receives; Full when kTusMaxUploads are
  // open (after the idle ones are removed), NoId when the random source failed.
  Added Add(Upload upload, Text& id) {
    Expire();
    std::shared_ptr<Entry> entry = std::make_shared<Entry>();
    entry->upload = std::move(upload);
    entry->lastUsed = Clock::now();
    for (int attempt = 0; attempt < 4; ++attempt) {
      const Text fresh = NewTusId();
      if (fresh.empty()) return Added::NoId;
      std::lock_guard<std::mutex> hold(lock_);
      if (static_cast<int>(entries_.size()) >= maxUploads_) return Added::Full;
      if (entries_.emplace(fresh, entry).second) {
        id = fresh;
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

  // The length and the bytes on disk of the upload id made under folder.
  Found Peek(const Text& id, const Text& folder, std::int64_t& length, std::int64_t& offset) {
    Expire();
    std::lock_guard<std::mutex> hold(lock_);
    const std::shared_ptr<Entry> entry = FindLocked(id, folder);
    if (!entry) return Found::Unknown;
    length = entry->upload.length;
    offset = entry->upload.offset;
    return Found::Yes;
  }

  // Removes the upload id made under folder with its part; Busy while a writer holds it.
  Found Terminate(const Text& id, const Text& folder) {
    Found found = Found::Unknown;
    Lease lease = Take(id, folder, found);
    if (lease) lease.End();
    return found;
  }

  // Removes the uploads idle longer than the idle limit, with their parts.
  void Expire() {
    std::vector<std::shared_ptr<Entry>> gone;
    {
      std::lock_guard<std::mutex> hold(lock_);
      const Clock::time_point now = Clock::now();
      for (auto it = entries_.begin(); it != entries_.end();) {
        if (!it->second->busy && now - it->second->lastUsed > idleLimit_) {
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

  // Uploads open now.
  int Count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(entries_.size());
  }

 private:
  std::shared_ptr<Entry> FindLocked(const Text& id, const Text& folder) const {
    if (!IsTusIdForm(id)) return nullptr;
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second->upload.folder != folder) return nullptr;
    return it->second;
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
};

}  // namespace lumivo
