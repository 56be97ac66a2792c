// BodyReader: a request's body, streamed: the bytes that came with the header first,
// then the rest from the connection as it comes, with an idle limit of its own;
// plain (Content-Length) or chunked. Never holds more than one received piece.
// Also how a request frames its body, and the interim 100 Continue.
#pragma once

#include <cstdint>
#include <optional>

#include "base/gbk_text.h"
#include "http/request.h"
#include "net/tcp_socket.h"

namespace lumivo {

// Seconds a body may go without a byte before the upload is given up: long enough
// for a phone's screen lock or a change of access point, short enough to free the slot.
constexpr int kBodyIdleSeconds = 60;
// Bytes already received that one read gathers before handing them out, so that a
// file is written in large pieces rather than one per network read.
constexpr std::size_t kBodyGather = 256 * 1024;
// Bytes one receive of a body takes at most: a header's small receives would cost a
// system call per few kilobytes of a file of gigabytes.
constexpr std::size_t kBodyReceive = 256 * 1024;
// The longest line a chunked body's size (with its extensions) or trailer may take.
constexpr std::size_t kLongestChunkLine = 4096;

// How a request says its body ends.
struct BodyFraming {
  enum class Kind {
    None,     // no body announced
    Length,   // Content-Length: length bytes
    Chunked,  // Transfer-Encoding: chunked
    Invalid,  // a length that is no number or given twice differently, or another coding
  };
  Kind kind = Kind::None;
  std::int64_t length = 0;
};

// How request frames its body.
BodyFraming FramingOf(const HttpRequest& request);

// Whether the client waits for "100 Continue" before it sends its body.
bool ExpectsContinue(const HttpRequest& request);

// Sends the interim "HTTP/1.1 100 Continue" when the client waits for it; call once
// the request is accepted. False when the sending failed.
bool SendContinueIfExpected(TcpSocket& connection, const HttpRequest& request);

// What one Next call came to.
enum class BodyRead {
  Data,       // piece holds the body's next bytes
  End,        // the body has come whole
  Cut,        // the client closed, fell silent for kBodyIdleSeconds, or Stop came
  Malformed,  // the chunked framing is broken
};

class BodyReader {
 public:
  // received: the bytes that came after the header; framing: FramingOf the request
  // (Length or Chunked; None reads as an empty body).
  BodyReader(TcpSocket& connection, Bytes received, BodyFraming framing);

  // The body's next bytes into piece (never empty with Data).
  BodyRead Next(Bytes& piece);
  // The body's bytes handed out so far (decoded when chunked).
  std::int64_t Consumed() const { return consumed_; }
  // Whether the body has come whole (Next said End).
  bool Whole() const { return state_ == State::Done; }
  // Bytes received past the body's end: the start of the connection's next request.
  Bytes TakeRest();

 private:
  enum class State { Plain, ChunkSize, ChunkData, ChunkEnd, Trailer, Done, Broken };
  // Receives more bytes into buffer_; false when none came.
  bool ReceiveMore();
  // Takes one CR LF (or LF) ended line from buffer_ into line; false when it has not
  // come yet (or could not, with state_ set to Broken for one too long).
  bool TakeLine(Bytes& line);

  TcpSocket& connection_;
  Bytes buffer_;  // received and not yet handed out
  std::size_t at_ = 0;  // where buffer_'s unread bytes start
  State state_;
  std::int64_t left_ = 0;  // bytes left of the plain body or of the current chunk
  std::int64_t consumed_ = 0;
};

}  // namespace lumivo
