/*
 * Builds the full response headers and short text bodies for the resumable upload protocol. Each
 * public answer function gathers its own header lines and passes them, with a status, to
 * TusAnswer. TusAnswer puts the status line, server, date, connection-close and Tus-Resumable
 * lines in front, then adds the body's length and type. A refusal's enum value is its HTTP status,
 * and its UTF-8 text from TusRefusalText becomes the body. TusLocation percent-encodes the folder
 * address that a creation sends back as Location.
 */
#include "upload/tus_answers.h"

#include <string>

#include "http/percent_encoding.h"
#include "http/responses.h"
#include "upload/tus_protocol.h"

namespace lumivo {
namespace {

const Text kServerLine = "Server: MorvexServer/1.0\r\n";
const Text kCloseLine = "Connection: close\r\n";

// Any status not listed here, 500 included, gets the generic 500 line, so a new TusRefusal value
// needs its own case to keep its status.
const char* StatusLine(int status) {
  switch (status) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 201: return "HTTP/1.1 201 Created\r\n";
    case 204: return "HTTP/1.1 204 No Content\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 409: return "HTTP/1.1 409 Conflict\r\n";
    case 412: return "HTTP/1.1 412 Precondition Failed\r\n";
    case 413: return "HTTP/1.1 413 Payload Too Large\r\n";
    case 415: return "HTTP/1.1 415 Unsupported Media Type\r\n";
    case 423: return "HTTP/1.1 423 Locked\r\n";
    case 503: return "HTTP/1.1 503 Service Unavailable\r\n";
    case 507: return "HTTP/1.1 507 Insufficient Storage\r\n";
    default: return "HTTP/1.1 500 Error\r\n";
  }
}

}  // namespace

// Each refusal has a fixed UTF-8 text. ServerError breaks out to the shared text after the switch,
// and so does any value the switch does not list.
const char* TusRefusalText(TusRefusal refusal) {
  switch (refusal) {
    case TusRefusal::BadRequest: return "\xE4\xB8\x8A\xE4\xBC\xA0\xE8\xAF\xB7\xE6\xB1\x82\xE6\x9C\x89\xE8\xAF\xAF";  // 上传请求有误
    case TusRefusal::Conflict: return "\xE4\xB8\x8A\xE4\xBC\xA0\xE4\xBD\x8D\xE7\xBD\xAE\xE4\xB8\x8D\xE7\xAC\xA6";  // 上传位置不符
    case TusRefusal::VersionUnsupported: return "\xE4\xB8\x8D\xE6\x94\xAF\xE6\x8C\x81\xE6\xAD\xA4\xE7\x89\x88\xE6\x9C\xAC";  // 不支持此版本
    case TusRefusal::TooLarge: return "\xE8\xB6\x85\xE5\x87\xBA\xE6\x96\x87\xE4\xBB\xB6\xE9\x95\xBF\xE5\xBA\xA6";  // 超出文件长度
    case TusRefusal::WrongType: return "\xE5\x86\x85\xE5\xAE\xB9\xE7\xB1\xBB\xE5\x9E\x8B\xE4\xB8\x8D\xE5\xAF\xB9";  // 内容类型不对
    case TusRefusal::Locked: return "\xE6\xAD\xA4\xE6\x96\x87\xE4\xBB\xB6\xE6\xAD\xA3\xE5\x9C\xA8\xE4\xB8\x8A\xE4\xBC\xA0";  // 此文件正在上传
    case TusRefusal::TooManyUploads:
      return "\xE5\x90\x8C\xE6\x97\xB6\xE4\xB8\x8A\xE4\xBC\xA0\xE7\x9A\x84\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xAA\xE5\xA4\x9A";  // 同时上传的文件太多
    case TusRefusal::NoSpace: return "\xE7\xA3\x81\xE7\x9B\x98\xE7\xA9\xBA\xE9\x97\xB4\xE4\xB8\x8D\xE8\xB6\xB3";  // 磁盘空间不足
    case TusRefusal::ServerError: break;
  }
  return "\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE5\x86\x85\xE9\x83\xA8\xE9\x94\x99\xE8\xAF\xAF";  // 服务器内部错误
}

namespace {

// An answer of status with the protocol's lines, ownLines, and body (no Content-Length
// for a 204, which has no body by definition).
Answer TusAnswer(int status, const Text& ownLines, const Text& body = Text()) {
  Answer answer;
  answer.header = Text(StatusLine(status)) + kServerLine + "Date: " + HttpDate() + "\r\n" + kCloseLine +
                  kTusResumableLine + ownLines;
  // A 204 carries neither Content-Length nor Content-Type. Every other status states its length,
  // even 0 for an empty body, and names a type only when there is a body.
  if (status != 204) {
    answer.header += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (!body.empty()) answer.header += "Content-Type: text/plain; charset=utf-8\r\n";
  }
  answer.header += "\r\n";
  if (!body.empty()) {
    answer.body.kind = AnswerBody::Kind::Text;
    answer.body.text = body;
  }
  return answer;
}

Text OffsetLine(std::int64_t offset) { return "Upload-Offset: " + std::to_string(offset) + "\r\n"; }

// Bytes of a decoded folder target that cannot stand in an address as they are:
// those a redirect escapes, and those that would start an escape, a query or a fragment.
bool MustEscape(unsigned char byte) {
  // Control bytes, space and every byte from 0x7F up (so each byte of a multi-byte UTF-8 name) are
  // escaped, as are backslash, '%', '?' and '#'. '/' is not in the set, so folder separators stay
  // as they are.
  return byte <= 0x20 || byte >= 0x7F || byte == '\\' || byte == '%' || byte == '?' || byte == '#';
}

}  // namespace

Answer TusOptionsAnswer(std::int64_t maxSize) {
  Text lines = Text("Tus-Version: ") + kTusVersion + "\r\nTus-Extension: " + kTusExtensions + "\r\n";
  // A negative maxSize, which RoomOn gives when the disk reports no space figures, leaves
  // Tus-Max-Size out altogether.
  if (maxSize >= 0) lines += "Tus-Max-Size: " + std::to_string(maxSize) + "\r\n";
  return TusAnswer(204, lines);
}

Answer TusCreatedAnswer(const Text& location, std::int64_t offset) {
  Text lines = "Location: " + location + "\r\n";
  // With offset 0 (a creation without bytes) Upload-Offset is left out; a creation that already
  // wrote bytes reports how many are on disk.
  if (offset > 0) lines += OffsetLine(offset);
  return TusAnswer(201, lines);
}

Answer TusStatusAnswer(std::int64_t offset, std::int64_t length) {
  return TusAnswer(200, OffsetLine(offset) + "Upload-Length: " + std::to_string(length) +
                            "\r\nCache-Control: no-store\r\n");
}

Answer TusWrittenAnswer(std::int64_t offset) { return TusAnswer(204, OffsetLine(offset)); }

Answer TusTerminatedAnswer() { return TusAnswer(204, Text()); }

Answer TusRefusedAnswer(TusRefusal refusal, std::int64_t offset) {
  Text lines;
  if (refusal == TusRefusal::VersionUnsupported) lines += Text("Tus-Version: ") + kTusVersion + "\r\n";
  // Tells the client to wait 10 seconds before trying another creation while the upload table is
  // full.
  if (refusal == TusRefusal::TooManyUploads) lines += "Retry-After: 10\r\n";
  // The default offset of -1 keeps Upload-Offset out of a 409 when the caller has no server offset
  // to report.
  if (refusal == TusRefusal::Conflict && offset >= 0) lines += OffsetLine(offset);
  // The enum's value is the HTTP status: TusRefusal::Locked is 423, which StatusLine turns into
  // "423 Locked".
  return TusAnswer(static_cast<int>(refusal), lines, TusRefusalText(refusal));
}

Answer TusNotFoundAnswer(const ResponseTexts& texts) {
  return WithHeaderLine(NotFoundAnswer(texts), kTusResumableLine);
}

Text TusLocation(const Text& prefix, const Text& folderTarget, const Text& id) {
  // The ID goes after the encoded path without escaping, since NewTusId gives only lower-case hex.
  // For example, prefix "/KEY" and target "/docs/" give "/KEY/docs/?upload=" followed by the 32
  // hex digits.
  return PercentEncoded(prefix + folderTarget, MustEscape) + "?" + kTusQueryKey + "=" + id;
}

}  // namespace lumivo
