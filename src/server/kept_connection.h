// Kept connections: whether a connection carries the client's next request after an
// answer, and the answer's Connection line that tells the client so.
#pragma once

#include <cstddef>
#include <optional>

#include "http/answers.h"
#include "http/request.h"

namespace lumivo {

// Requests one kept connection carries at most; the last answer closes it, so a
// client that never stops asking still leaves its slot now and then.
constexpr int kRequestsPerConnection = 100;

// Whether the client means to send another request on the connection: HTTP/1.1
// unless a Connection line says close, HTTP/1.0 only when one says keep-alive.
bool ClientKeepsOpen(const HttpRequest& request);

// The bytes of the body the request announces after its header: 0 without one; nothing
// when its length cannot be known (chunked, or a Content-Length that is malformed or
// given twice differently), so the next request's start cannot be found.
std::optional<std::size_t> AnnouncedBodyLength(const HttpRequest& request);

// answer as it goes out on a connection that stays open: without its
// "Connection: close" line, or for an HTTP/1.0 client with "Connection: keep-alive"
// in its place, which that client needs to hear.
Answer KeptAnswer(Answer answer, const HttpRequest& request);

// Whether the client got every byte the answer's header announced: a file that shrank
// while it was sent leaves the body short, and the next answer would be read as its rest.
bool BodySentWhole(const Answer& answer);

}  // namespace lumivo
