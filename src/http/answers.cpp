// Every answer the server gives, built from the prebuilt texts as one value.
#include "http/answers.h"

#include <string_view>
#include <utility>

#include "http/percent_encoding.h"

namespace lumivo {

std::int64_t AnswerBody::Length() const {
  switch (kind) {
    case Kind::None:
      return 0;
    case Kind::Text:
      return static_cast<std::int64_t>(text.size());
    case Kind::Shared:
      return shared ? static_cast<std::int64_t>(shared->size()) : 0;
    case Kind::File:
      return end - first;
    case Kind::Stream:
      return 0;
  }
  return 0;
}

int Answer::Status() const {
  // "HTTP/1.1 404 ...": the three digits after the version.
  constexpr std::size_t kCodeAt = 9;
  constexpr std::size_t kCodeDigits = 3;
  if (header.size() < kCodeAt + kCodeDigits || header[kCodeAt - 1] != ' ') return 0;
  int code = 0;
  for (std::size_t i = kCodeAt; i < kCodeAt + kCodeDigits; ++i) {
    if (header[i] < '0' || header[i] > '9') return 0;
    code = code * 10 + (header[i] - '0');
  }
  return code;
}

Answer FixedAnswer(const Text& templateText) {
  // The template carries its body, counted into its Content-Length when it was built.
  Bytes rendered = RenderFixedResponse(templateText);
  const std::size_t headerEnd = HeaderEnd(rendered);
  Answer answer;
  if (headerEnd != Bytes::npos && headerEnd < rendered.size()) {
    answer.body.kind = AnswerBody::Kind::Text;
    answer.body.text = rendered.substr(headerEnd);
    rendered.resize(headerEnd);
  }
  answer.header = std::move(rendered);
  return answer;
}

Answer BusyAnswer(const ResponseTexts& texts) { return FixedAnswer(texts.BusyResponse); }

Answer NotFoundAnswer(const ResponseTexts& texts) { return FixedAnswer(texts.NotFoundResponse); }

Answer ForbiddenAnswer(const ResponseTexts& texts) { return FixedAnswer(texts.ForbiddenResponse); }

Answer ServerErrorAnswer(const ResponseTexts& texts) { return FixedAnswer(texts.ServerErrorResponse); }

Answer MethodNotAllowedAnswer(const ResponseTexts& texts) { return FixedAnswer(texts.MethodNotAllowedResponse); }

Answer MovedAnswer(const ResponseTexts& texts, const Text& location) {
  return {RenderMoved(texts, location), {}};
}

Answer NotModifiedAnswer(const ResponseTexts& texts, const FileValidators& validators) {
  return {RenderNotModified(texts, validators), {}};
}

Answer RangeNotSatisfiableAnswer(const ResponseTexts& texts, std::int64_t total) {
  return {RenderRangeNotSatisfiable(texts, total), {}};
}

Answer TextAnswer(const ResponseTexts& texts, Bytes text, const Text& contentType) {
  Answer answer;
  answer.body.kind = AnswerBody::Kind::Text;
  answer.body.text = std::move(text);
  answer.header = RenderOkHeader(texts, answer.body.Length(), contentType);
  return answer;
}

Answer PageAnswer(const ResponseTexts& texts, std::shared_ptr<const Bytes> page, const Text& contentType,
                  const FileValidators& validators) {
  Answer answer;
  answer.body.kind = AnswerBody::Kind::Shared;
  answer.body.shared = std::move(page);
  answer.header = RenderPageHeader(texts, answer.body.Length(), contentType, validators);
  return answer;
}

Answer FileAnswer(const ResponseTexts& texts, ReadOnlyFile& file, const RangeSelection& range,
                  const Text& contentType, const FileValidators& validators) {
  const std::int64_t total = file.Length();
  const bool partial = range.answer == RangeAnswer::Part;
  Answer answer;
  answer.body.kind = AnswerBody::Kind::File;
  answer.body.file = &file;
  answer.body.first = partial ? range.first : 0;
  answer.body.end = partial ? range.last + 1 : total;
  answer.header = partial ? RenderPartialHeader(texts, range.first, range.last, total, contentType, validators)
                          : RenderOkHeader(texts, answer.body.Length(), contentType, validators);
  return answer;
}

namespace {

// Whether the request line ends in HTTP/1.1, the version that reads chunks.
bool ReadsChunks(const HttpRequest& request) {
  const Text& line = request.asReceived.substr(0, request.asReceived.find_first_of("\r\n"));
  constexpr std::string_view kVersion = " HTTP/1.1";
  return line.size() >= kVersion.size() && line.compare(line.size() - kVersion.size(), kVersion.size(), kVersion) == 0;
}

bool IsAsciiStandIn(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '%' && c != ';';
}

}  // namespace

Answer StreamAnswer(const ResponseTexts& texts, const HttpRequest& request, std::shared_ptr<BodySource> source,
                    const Text& contentType) {
  Answer answer;
  answer.body.kind = AnswerBody::Kind::Stream;
  answer.body.source = std::move(source);
  answer.body.chunked = ReadsChunks(request);
  answer.header = RenderPageHeader(texts, 0, contentType, FileValidators());
  const Text lengthLine = "Content-Length: 0\r\n";
  const std::size_t at = answer.header.find(lengthLine);
  if (at != Bytes::npos) {
    answer.header.replace(at, lengthLine.size(), answer.body.chunked ? "Transfer-Encoding: chunked\r\n" : "");
  }
  return answer;
}

Text AttachmentLine(const Text& name) {
  Text fallback;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 && byte < 0xC0) continue;  // one stand-in for each UTF-8 character, not each byte
    fallback += IsAsciiStandIn(byte) ? c : '_';
  }
  const Text encoded = PercentEncoded(name, [](unsigned char c) {
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
             c == '_' || c == '~');
  });
  return "Content-Disposition: attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded + "\r\n";
}

Answer WithHeaderLine(Answer answer, const Text& line) {
  // Every header ends with the blank line; the new line goes just before it.
  const std::size_t end = HeaderEnd(answer.header);
  if (end == Bytes::npos || end < 2) return answer;
  answer.header.insert(end - 2, line);
  return answer;
}

Answer ForMethod(Answer answer, RequestMethod method) {
  if (method == RequestMethod::Head) answer.body = {};
  return answer;
}

}  // namespace lumivo
