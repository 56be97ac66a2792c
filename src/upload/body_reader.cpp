// Reading a request's body as it comes, plain or chunked.
#include "upload/body_reader.h"

#include <algorithm>
#include <utility>

namespace lumivo {
namespace {

// Digits of the largest body length taken: beyond it a length would overflow 64 bits.
constexpr std::size_t kMostLengthDigits = 18;
// Hex digits of the largest chunk taken, for the same reason.
constexpr std::size_t kMostChunkDigits = 15;

// Strips spaces and tabs from both ends; text that is empty or all blanks gives empty text, e.g. "
// 12\t" gives "12".
Text Trimmed(const Text& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == Text::npos) return Text();
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// Takes plain digits only, with no sign or spaces; at most 18 digits keeps value * 10 + digit
// below 2^63, e.g. "0042" gives 42, while "" or "-1" gives nothing.
std::optional<std::int64_t> Decimal(const Text& text) {
  if (text.empty() || text.size() > kMostLengthDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Either case of hex digit is taken; at most 15 digits is 60 bits, so the value never overflows,
// e.g. "1A" gives 26.
std::optional<std::int64_t> Hexadecimal(const Text& text) {
  if (text.empty() || text.size() > kMostChunkDigits) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

// Transfer-Encoding decides alone when present; Content-Length is read only without it, and no
// header of either gives None.
BodyFraming FramingOf(const HttpRequest& request) {
  BodyFraming framing;
  const std::vector<Text> codings = request.HeaderValues("transfer-encoding");
  const std::vector<Text> lengths = request.HeaderValues("content-length");
  if (!codings.empty()) {
    // Both, or any coding but chunked alone, could be read two ways: refused, never guessed.
    framing.kind = codings.size() == 1 && lengths.empty() && Lower(Trimmed(codings[0])) == "chunked"
                       ? BodyFraming::Kind::Chunked
                       : BodyFraming::Kind::Invalid;
    return framing;
  }
  for (const Text& value : lengths) {
    const std::optional<std::int64_t> length = Decimal(Trimmed(value));
    // The first length sets kind to Length and later ones must match it: "5" and " 5 " give Length
    // 5, while "5" and "6" give Invalid.
    if (!length || (framing.kind == BodyFraming::Kind::Length && *length != framing.length)) {
      return BodyFraming{BodyFraming::Kind::Invalid, 0};
    }
    framing = BodyFraming{BodyFraming::Kind::Length, *length};
  }
  return framing;
}

bool ExpectsContinue(const HttpRequest& request) {
  for (const Text& value : request.HeaderValues("expect")) {
    if (Lower(Trimmed(value)) == "100-continue") return true;
  }
  return false;
}

// True without sending anything when the client expects no interim reply.
bool SendContinueIfExpected(TcpSocket& connection, const HttpRequest& request) {
  if (!ExpectsContinue(request)) return true;
  return connection.Send("HTTP/1.1 100 Continue\r\n\r\n");
}

BodyReader::BodyReader(TcpSocket& connection, Bytes received, BodyFraming framing)
    : connection_(connection), buffer_(std::move(received)) {
  switch (framing.kind) {
    case BodyFraming::Kind::Chunked:
      state_ = State::ChunkSize;
      break;
    case BodyFraming::Kind::Length:
      state_ = State::Plain;
      left_ = framing.length;
      break;
    // Invalid lands here as an empty plain body, so the first Next finds left_ zero and says End.
    default:
      state_ = State::Plain;
      left_ = 0;
      break;
  }
}

bool BodyReader::ReceiveMore() {
  // Bytes already handed out are dropped first, so buffer_ holds only unread ones and at_ starts
  // again from zero.
  buffer_.erase(0, at_);
  at_ = 0;
  if (!connection_.ReceiveAppend(buffer_, kBodyReceive, kBodyIdleSeconds)) return false;
  // What has come already is taken without waiting; a close found here is found again by the next read.
  while (buffer_.size() < kBodyGather && connection_.ReceiveAppend(buffer_, kBodyGather - buffer_.size(), 0)) {
  }
  return true;
}

bool BodyReader::TakeLine(Bytes& line) {
  const std::size_t lf = buffer_.find('\n', at_);
  if (lf == Bytes::npos) {
    // A line with no LF yet that is already longer than the limit breaks the body, so buffer_
    // cannot grow without end waiting for one.
    if (buffer_.size() - at_ > kLongestChunkLine) state_ = State::Broken;
    return false;
  }
  if (lf - at_ > kLongestChunkLine) {
    state_ = State::Broken;
    return false;
  }
  std::size_t end = lf;
  // Only a CR right before the LF is dropped, and a bare LF ends a line too, so "1a\r\n" gives
  // "1a"; the check on at_ keeps a lone "\n" from reading before the line.
  if (end > at_ && buffer_[end - 1] == '\r') --end;
  line = buffer_.substr(at_, end - at_);
  at_ = lf + 1;
  return true;
}

BodyRead BodyReader::Next(Bytes& piece) {
  piece.clear();
  // Framing lines are read without returning; each call comes back only with data, the end, a cut
  // or a malformed body.
  for (;;) {
    switch (state_) {
      case State::Done:
        return BodyRead::End;
      case State::Broken:
        return BodyRead::Malformed;
      case State::Plain:
      case State::ChunkData: {
        if (left_ == 0) {
          // A spent plain body is done, while a spent chunk still owes the empty line after its
          // data.
          state_ = state_ == State::Plain ? State::Done : State::ChunkEnd;
          continue;
        }
        if (at_ == buffer_.size() && !ReceiveMore()) return BodyRead::Cut;
        const std::size_t take = static_cast<std::size_t>(
            std::min<std::int64_t>(left_, static_cast<std::int64_t>(buffer_.size() - at_)));
        if (at_ == 0 && take == buffer_.size()) {
          // piece was cleared on entry, so after the swap buffer_ is empty and the reset below
          // applies.
          piece.swap(buffer_);  // the whole piece as it came, not copied
        } else {
          piece = buffer_.substr(at_, take);
          at_ += take;
        }
        // With everything handed out, the next call receives afresh rather than handing out an
        // empty piece.
        if (at_ >= buffer_.size()) {
          buffer_.clear();
          at_ = 0;
        }
        left_ -= static_cast<std::int64_t>(take);
        consumed_ += static_cast<std::int64_t>(take);
        return BodyRead::Data;
      }
      case State::ChunkSize:
      case State::ChunkEnd:
      case State::Trailer: {
        Bytes line;
        if (!TakeLine(line)) {
          // A line too long has set Broken, and continuing reaches the Malformed return.
          if (state_ == State::Broken) continue;
          if (!ReceiveMore()) return BodyRead::Cut;
          continue;
        }
        if (state_ == State::ChunkEnd) {
          // The line after a chunk's data must be empty; anything else breaks the framing.
          state_ = line.empty() ? State::ChunkSize : State::Broken;
        } else if (state_ == State::Trailer) {
          // Trailer fields are read and dropped until the empty line that ends the body.
          if (line.empty()) state_ = State::Done;
        } else {
          // Chunk extensions after ';' are dropped, so "1a;name=x" gives a chunk of 26 bytes; size
          // 0 starts the trailer.
          const std::optional<std::int64_t> size = Hexadecimal(Trimmed(line.substr(0, line.find(';'))));
          if (!size) {
            state_ = State::Broken;
          } else if (*size == 0) {
            state_ = State::Trailer;
          } else {
            state_ = State::ChunkData;
            left_ = *size;
          }
        }
        continue;
      }
    }
  }
}

Bytes BodyReader::TakeRest() {
  // After End these are the bytes past the body's last line, left for the next request.
  Bytes rest = buffer_.substr(at_);
  buffer_.clear();
  at_ = 0;
  return rest;
}

}  // namespace lumivo
