// AnswerRequest: answers the requests of an accepted connection, whatever they ask:
// with a file from the web root, a folder's listing, or one of the prebuilt responses.
// Which answer a request gets is decided here alone; http/answers.h builds it and
// SendAnswer sends it.
#pragma once

#include "net/tcp_socket.h"
#include "server/server.h"

namespace lumivo {

constexpr int kRequestTimeLimit = 10;   // seconds a client has to send its request's header

// Reads one request (its header, in as many pieces as it comes), logs it, and
// answers it: the file with a 200 or 206 header, 304 for a copy the client holds,
// a folder's listing when the server lists folders, a redirect, 403, 404, 416 or
// 500; 405 for another method's request (an upload's too while uploads are not
// allowed; allowed, see upload/upload_answer.h), and nothing for silent clients or bytes
// that are no request. While the server holds a private address's key, a target
// outside it is answered as a missing file, one under it as without the key, and
// every answer says Referrer-Policy: no-referrer. While the server keeps connections,
// each request whose header came whole is followed by the next on the same connection
// (see server/kept_connection.h), pipelined bytes first. An answered client's further
// bytes are read and dropped until it closes. The caller frees the slot and closes the
// connection afterwards.
void AnswerRequest(Server& server, TcpSocket& connection);

}  // namespace lumivo
