// PageShare: one made page shared among the requests for the same unchanged thing,
// so that a crowd asking for one large folder costs one making and one copy of the
// page, and no more than a few different pages are being made at any time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "base/file_sys.h"
#include "base/gbk_text.h"

namespace lumivo {

// A made page and the strong entity tag of its bytes; never changed once made.
struct MadePage {
  Bytes bytes;
  Text etag;  // quotes included
};
using SharedPage = std::shared_ptr<const MadePage>;

// The strong entity tag of a page's bytes: two pages with other bytes get other tags.
Text PageTag(const Bytes& bytes);

class PageShare {
 public:
  // A page goes to new requests for freshness after its making; at most makers
  // different pages are made at once.
  PageShare(std::chrono::milliseconds freshness, int makers);
  PageShare(const PageShare&) = delete;
  PageShare& operator=(const PageShare&) = delete;

  // The page for key, made from something at stamp: the one being made for the same
  // key and stamp (waiting for it), one made from them less than freshness ago that
  // some answer still holds, or else a new one from make, once a maker's turn is
  // free. Null when make gives none. A page nobody holds is gone: the share keeps
  // no page alive by itself.
  SharedPage Get(const Text& key, const FileTime& stamp, const std::function<SharedPage()>& make);

 private:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    FileTime stamp;
    bool making = false;
    int waiting = 0;                  // requests waiting for the page being made
    SharedPage held;                  // the made page, until every waiting request took it
    std::weak_ptr<const MadePage> page;
    Clock::time_point madeAt;
  };

  // Forgets slots whose page is gone and that nobody makes or waits for.
  void Prune();

  const std::chrono::milliseconds freshness_;
  const int makers_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<Text, Slot> slots_;
  int making_ = 0;
};

}  // namespace lumivo
