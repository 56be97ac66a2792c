// The resumable upload protocol on a connection: which requests are the protocol's,
// and their answers with the folder resolved, the body read and the client log told.
#pragma once

#include "base/gbk_text.h"
#include "http/request.h"
#include "net/tcp_socket.h"
#include "server/server.h"
#include "upload/upload_answer.h"

namespace lumivo {

// Whether request belongs to the protocol while uploads are allowed: OPTIONS, a POST
// naming the protocol (Tus-Resumable), PATCH, and a HEAD or DELETE of an upload's
// address ("?upload=ID").
bool IsTusUploadRequest(const HttpRequest& request);

// Answers such a request, as AnswerUpload answers the others: the target is already
// without the private address's key, prefix the part of the address it was under;
// rest holds the bytes after the header, and afterwards those after the body when
// the body was read whole.
UploadResult AnswerTusUpload(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                             Bytes& rest);

}  // namespace lumivo
