// Answering the ways a file comes in while uploads are allowed: PUT to a file's
// address and a multipart/form-data POST to a folder's, streamed to part files and
// saved under safe names that never replace a file; the answers, the page that tells
// a form's sender what arrived, and the client log's lines. The pieces other ways in
// share (where a target's upload goes, the log lines, the answers) are offered too.
#pragma once

#include <cstdint>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/answers.h"
#include "http/request.h"
#include "net/tcp_socket.h"
#include "server/server.h"

namespace lumivo {

// Bytes written between two looks at the free space, for a body whose length was not announced.
constexpr std::int64_t kSpaceCheckEvery = std::int64_t{64} << 20;
// The longest header of one part of a form.
constexpr std::size_t kLongestPartHeader = 16 * 1024;

// What an upload request came to on the wire.
struct UploadResult {
  Answer answer;
  // The body was read to its end, so the connection may carry the next request.
  bool bodyWhole = false;
};

// Answers request, an upload method's (Post to Delete) while uploads are allowed, its
// target already without the private address's key; prefix is the part of the address
// the target was served below. rest holds the bytes that came after the header, and
// afterwards those that came after the body when it was read whole.
UploadResult AnswerUpload(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                          Bytes& rest);

// Where a target sends an upload.
struct UploadPlace {
  enum class Kind {
    Folder,    // folder is an existing folder inside the root
    NotFound,  // no such folder, a malformed target, or one leading out of the root
    Denied,    // this user may not reach the folder
  };
  Kind kind = Kind::NotFound;
  LocalPath folder;   // the folder, its path without a trailing separator
  Text folderTarget;  // the decoded target of the folder, from "/" to its trailing "/"
  Text name;          // the decoded last segment (a file's name), empty for a "/"-ended target
};

// The place target (still percent-encoded) names under webRoot by the rules a GET
// follows, with every link on the way followed and kept inside the root. A target
// without a trailing "/" names the file name in its folder, unless all of it names a
// folder (then the folder, with name empty).
UploadPlace PlaceOf(const Text& webRoot, const Text& target);

// The address of the file saved as savedName in the folder folderTarget names,
// percent-encoded, below prefix.
Text SavedFileAddress(const Text& prefix, const Text& folderTarget, const Text& savedName);

// An answer with status (e.g. "201 Created"), the lines extraLines (each ended by CR
// LF) and a UTF-8 HTML body, closing the connection like every other answer.
Answer UploadAnswer(const char* status, const Text& extraLines, const Text& html);

// Client log lines: a file received from the connection's client as name (UTF-8, or
// the system's bytes) with size bytes; one refused or failed, with the reason (UTF-8).
void LogReceived(Server& server, TcpSocket& connection, const Text& name, std::int64_t size);
void LogFailed(Server& server, TcpSocket& connection, const Text& name, const Text& reason);

// The reasons the log and the pages give, UTF-8.
extern const char kReasonDiskFull[];
extern const char kReasonCut[];
extern const char kReasonWriteFailed[];
extern const char kReasonMalformed[];

}  // namespace lumivo
