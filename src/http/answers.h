// Answer: one HTTP answer as a value (header, body), and the builders of every
// answer the server gives. AnswerRequest (server/answer_request.h) picks the answer,
// these build it from the prebuilt texts, and SendAnswer (server/send_body.h) sends it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/file_sys.h"
#include "base/gbk_text.h"
#include "http/byte_range.h"
#include "http/request.h"
#include "http/responses.h"
#include "http/validators.h"

namespace lumivo {

// The bytes of a body made while it is sent, piece by piece, whose length is not known
// before: an archive of a folder, say.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // The next bytes into piece (empty once the body is whole). False when the body cannot
  // go on: the answer is then cut, so that the client sees a broken transfer.
  virtual bool Next(Bytes& piece) = 0;
};

// What follows an answer's header.
struct AnswerBody {
  enum class Kind { None, Text, Shared, File, Stream };
  Kind kind = Kind::None;
  Bytes text;                    // Text: the bytes
  std::shared_ptr<const Bytes> shared;  // Shared: bytes other answers may be sending too
  ReadOnlyFile* file = nullptr;  // File: an open file, already at first; owned by the caller
  std::int64_t first = 0;        // File: the first byte to send
  std::int64_t end = 0;          // File: one past the last byte to send
  std::shared_ptr<BodySource> source;  // Stream: the maker of its bytes
  bool chunked = false;          // Stream: sent in chunks (HTTP/1.1), else ended by the close

  // The bytes the body holds, which its header's Content-Length announces; 0 for a
  // stream, whose header announces none.
  std::int64_t Length() const;
};

struct Answer {
  Bytes header;  // the status line and header lines, dated, ended by the blank line
  AnswerBody body;

  // The status line's code: the status is decided by the line alone. 0 for a header
  // without one.
  int Status() const;
};

// A prebuilt complete answer (BusyResponse, NotFoundResponse, ...) dated now.
Answer FixedAnswer(const Text& templateText);
Answer BusyAnswer(const ResponseTexts& texts);
Answer NotFoundAnswer(const ResponseTexts& texts);
Answer ForbiddenAnswer(const ResponseTexts& texts);
Answer ServerErrorAnswer(const ResponseTexts& texts);
Answer MethodNotAllowedAnswer(const ResponseTexts& texts);
// 301 to location (see RenderMoved).
Answer MovedAnswer(const ResponseTexts& texts, const Text& location);
// 304 for the version validators name.
Answer NotModifiedAnswer(const ResponseTexts& texts, const FileValidators& validators);
// 416 for a file of total bytes.
Answer RangeNotSatisfiableAnswer(const ResponseTexts& texts, std::int64_t total);
// 200 with text as its body, of contentType.
Answer TextAnswer(const ResponseTexts& texts, Bytes text, const Text& contentType);
// 200 with a made page as its body, shared and not copied, of contentType; no ranges
// are offered, and the page's tag is its validator.
Answer PageAnswer(const ResponseTexts& texts, std::shared_ptr<const Bytes> page, const Text& contentType,
                  const FileValidators& validators);
// 200 with the whole of file, or 206 with the part range selects, of contentType;
// file is at the first byte to send and stays open until the answer is sent.
Answer FileAnswer(const ResponseTexts& texts, ReadOnlyFile& file, const RangeSelection& range,
                  const Text& contentType, const FileValidators& validators);

// 200 with a body made while it is sent, of contentType, with no Content-Length: in
// chunks unless the client speaks HTTP/1.0, whose body then ends with the connection.
// Not cached and no ranges: the bytes are made anew for each request.
Answer StreamAnswer(const ResponseTexts& texts, const HttpRequest& request, std::shared_ptr<BodySource> source,
                    const Text& contentType);

// The Content-Disposition line that has a client save the body as a file named name
// (UTF-8): the name percent-encoded for those that read RFC 5987, and an ASCII stand-in
// for those that do not.
Text AttachmentLine(const Text& name);

// Keeps the address of a page, and the private address's key in it, from the sites
// its links lead to.
inline constexpr char kNoReferrerLine[] = "Referrer-Policy: no-referrer\r\n";

// answer with line (ended by CR LF) added as the last line of its header.
Answer WithHeaderLine(Answer answer, const Text& line);

// The answer as a HEAD request gets it: every answer's header alike, and no body.
Answer ForMethod(Answer answer, RequestMethod method);

}  // namespace lumivo
