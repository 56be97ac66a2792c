// SendAnswer: sends an answer, its header and body together; SendHeaderAndBody, which
// it uses for a file's bytes, does so in as few calls as the system allows (one send
// for a small file; on Linux the header held back until the body's first bytes join
// it, and the body sent by the kernel).
#pragma once

#include "base/file_sys.h"
#include "http/answers.h"
#include "net/tcp_socket.h"

namespace lumivo {

// A body this long or shorter goes out in one send together with its header.
constexpr std::int64_t kOneSendBody = 16 * 1024;
// The most one sendfile call is offered of a longer body; it takes what fits, and
// the send time limit counts from the last byte that found room.
constexpr std::int64_t kBodyPiece = 1024 * 1024;

// Sends header, then the file's bytes from its position up to (not including) end,
// which is at most the length seen at opening. Stops when the client goes away or
// the file has shrunk (fewer bytes than the header announced, then the connection
// is closed by the caller). False when a send failed.
bool SendHeaderAndBody(TcpSocket& connection, const Bytes& header, ReadOnlyFile& file, std::int64_t end);

// The most of a shared body one send takes: each sender copies no more than this of a
// page that many answers send at once.
constexpr std::size_t kSharedPiece = 64 * 1024;

// Sends the answer's header and then its body: a text with the header in one send, a
// shared body in pieces of kSharedPiece (the first with the header), a file's bytes by
// SendHeaderAndBody from where the file stands. False when a send failed.
bool SendAnswer(TcpSocket& connection, const Answer& answer);

}  // namespace lumivo
