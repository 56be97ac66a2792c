// LogFeed: the texts worker threads hand to one of the window's log boxes, kept
// until the window's thread takes them, so that no worker waits for the window;
// how a batch of them becomes the text a log box appends, and the tail a box keeps.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "base/gbk_text.h"

namespace lumivo {

// A log box shows at most this many of its latest lines; a feed holds at most
// this many texts for it, and drops the oldest beyond.
constexpr int kLogTailLines = 5000;
// A feed drops its oldest texts while it holds more bytes than this.
constexpr std::size_t kLogPendingBytes = 2 * 1024 * 1024;

// How long worker lines wait before the window draws them, so that a busy server
// costs the window one redraw per interval instead of one per line.
constexpr int kLogDrawIntervalMs = 30;
// The request log box is kept hidden: nobody reads it while it fills, so it is
// drawn this much less often, and a busy server's requests cost it less.
constexpr int kHiddenLogDrawIntervalMs = 500;

class LogFeed {
 public:
  // Queues text (from any thread); true when the feed was empty before, which is
  // when the taker has to be woken.
  bool Push(Text text);
  // Everything queued, oldest first (from any thread); the feed is empty afterwards.
  std::vector<Text> TakeAll();

 private:
  std::mutex Lock_;
  std::deque<Text> Texts_;
  std::size_t Bytes_ = 0;
};

// Paces the drawing of the hidden request log box: due the first time, then once
// kHiddenLogDrawIntervalMs have passed since it was last due.
class HiddenLogPace {
 public:
  using Clock = std::chrono::steady_clock;
  // True when the box is due; the interval then starts again from now.
  bool Due(Clock::time_point now = Clock::now());

 private:
  std::optional<Clock::time_point> LastDue_;
};

// The texts joined, each line end ("\r\n", or a lone "\r" or "\n") written as lineEnd,
// the form the log box takes.
Text JoinLogLines(const std::vector<Text>& texts, const Text& lineEnd);

// What a log box does with a batch of texts.
struct LogBatch {
  Text lines;     // the batch joined with lineEnd, cut to its last kLogTailLines lines
  bool replaces;  // the batch alone fills the tail: it replaces all the box showed
};
// The batch a log box appends or shows instead of its text: lines the box would only
// scroll out again are never laid out.
LogBatch LogTail(const std::vector<Text>& texts, const Text& lineEnd);
// How many of its oldest lines a log box holding lines lines (the empty one after its
// last line end counted) drops, so that it shows its last kLogTailLines.
int LinesBeyondTail(int lines);

}  // namespace lumivo
