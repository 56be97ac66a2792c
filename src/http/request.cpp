// Reading the request line and header lines of one request, once.
#include "http/request.h"

#include <optional>
#include <string_view>

#include "base/utf8.h"

namespace lumivo {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kTargetStart = 5;  // the target is read from byte 5 on, after "GET "

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The characters a method token is made of.
bool IsTokenChar(char c) {
  return IsLetter(c) || IsDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The path (and query) of an absolute target, "http://host:port/path?query"; any
// other target as it stands. A scheme without a path names the root.
Text OriginForm(const Text& target) {
  const std::size_t schemeEnd = target.find("://");
  if (schemeEnd == Text::npos || schemeEnd == 0 || !IsLetter(target[0])) return target;
  for (std::size_t i = 1; i < schemeEnd; ++i) {
    const char c = target[i];
    if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return target;
  }
  const std::size_t path = target.find_first_of("/?", schemeEnd + 3);
  if (path == Text::npos) return "/";
  return target[path] == '/' ? target.substr(path) : "/" + target.substr(path);
}

// Whether name, as a client wrote it, is lowerName (lower case) in any case.
bool SameName(const Text& name, std::string_view lowerName) {
  if (name.size() != lowerName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lowerName[i]) return false;
  }
  return true;
}

// The header lines of a request text with CR LF line ends: a line is one only when
// its CR LF came, and the blank line ends them.
std::vector<HeaderLine> HeaderLines(const Text& request) {
  std::vector<HeaderLine> lines;
  std::size_t line = request.find(kLineEnd);
  while (line != Text::npos) {
    line += 2;
    const std::size_t end = request.find(kLineEnd, line);
    if (end == Text::npos || end == line) break;  // no more whole lines, or the end of the header
    const std::size_t colon = request.find(':', line);
    if (colon < end) lines.push_back({request.substr(line, colon - line), request.substr(colon + 1, end - colon - 1)});
    line = end;
  }
  return lines;
}

// Whether a line of bytes (any line but the first, whatever its line end) starts
// with lowerName and a ":", in any case: a header that announces a body.
bool AnyLineNamed(const Bytes& bytes, std::string_view lowerName) {
  for (std::size_t lf = bytes.find('\n'); lf != Bytes::npos; lf = bytes.find('\n', lf + 1)) {
    const std::size_t start = lf + 1;
    if (bytes.size() - start > lowerName.size() && bytes[start + lowerName.size()] == ':' &&
        SameName(bytes.substr(start, lowerName.size()), lowerName)) {
      return true;
    }
  }
  return false;
}

// The raw target without the spaces around it. One that is UTF-8 (browsers and curl
// send names so, unescaped) loses only ASCII spaces: walked as GBK, its last character
// could be taken for a lead byte without its second byte and cut off.
Text TrimTarget(const Text& raw) {
  if (!HasNonAscii(raw) || !IsStrictUtf8(raw)) return Trim(raw);
  const std::size_t first = raw.find_first_not_of(' ');
  if (first == Text::npos) return Text();
  return raw.substr(first, raw.find_last_not_of(' ') + 1 - first);
}

// The target of a request text with CR LF line ends: from byte 5 to the first line's
// last space, trimmed, as the server has always read it; nothing without those. The
// line end and the space are found byte by byte: neither byte is ever the second byte
// of a GBK character, while a character walk over a raw UTF-8 target could pair the
// space with the byte before it.
std::optional<Text> TargetOf(const Text& request, int targetStart) {
  const std::size_t lineEnd = request.find(kLineEnd);
  if (lineEnd == Text::npos) return std::nullopt;
  const std::size_t space = request.rfind(' ', lineEnd);
  if (space == Text::npos) return std::nullopt;
  const int spacePosition = static_cast<int>(space) + 1;  // 1-based, as Substring counts
  return OriginForm(TrimTarget(Substring(request, targetStart, spacePosition - targetStart)));
}

// The upload methods by their names, as they stand before the request line's first space.
struct NamedMethod {
  std::string_view name;
  RequestMethod method;
};
constexpr NamedMethod kUploadMethods[] = {{"POST", RequestMethod::Post},
                                          {"PUT", RequestMethod::Put},
                                          {"PATCH", RequestMethod::Patch},
                                          {"OPTIONS", RequestMethod::Options},
                                          {"DELETE", RequestMethod::Delete}};

}  // namespace

bool IsGetRequest(const Text& request) {
  // The method is the whole word: "GETX" is another method, however it begins.
  return std::string_view(request).substr(0, request.find_first_of(" \r\n")) == "GET";
}

bool IsHeadRequest(const Text& request) { return request.compare(0, 5, "HEAD ") == 0; }

bool IsUploadMethod(RequestMethod method) {
  return method == RequestMethod::Post || method == RequestMethod::Put || method == RequestMethod::Patch ||
         method == RequestMethod::Options || method == RequestMethod::Delete;
}

RequestMethod MethodOf(const Text& request) {
  if (IsGetRequest(request)) return RequestMethod::Get;
  if (IsHeadRequest(request)) return RequestMethod::Head;
  const std::size_t space = request.find(' ');
  if (space != Text::npos) {
    const std::string_view word(request.data(), space);
    for (const NamedMethod& named : kUploadMethods) {
      if (word == named.name) return named.method;
    }
  }
  return RequestMethod::Other;
}

bool IsRequestLine(const Text& request) {
  const std::size_t end = request.find(kLineEnd);
  if (end == Text::npos) return false;
  const std::string_view line(request.data(), end);
  const std::size_t methodEnd = line.find(' ');
  if (methodEnd == 0 || methodEnd == std::string_view::npos) return false;
  for (std::size_t i = 0; i < methodEnd; ++i) {
    if (!IsTokenChar(line[i])) return false;
  }
  // The version: "HTTP/", a digit, ".", a digit, after the last space.
  const std::size_t versionAt = line.rfind(' ');
  if (versionAt <= methodEnd + 1) return false;
  const std::string_view version = line.substr(versionAt + 1);
  return version.size() == 8 && version.substr(0, 5) == "HTTP/" && IsDigit(version[5]) && version[6] == '.' &&
         IsDigit(version[7]);
}

bool MayBeRequestStart(const Bytes& bytes) {
  for (char c : bytes) {
    if (c == ' ') return true;
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

std::size_t HeaderEnd(const Bytes& bytes) {
  // Each LF may close a line; one that follows another line end directly closes the header.
  for (std::size_t lf = bytes.find('\n'); lf != Bytes::npos; lf = bytes.find('\n', lf + 1)) {
    std::size_t before = lf;
    if (before > 0 && bytes[before - 1] == '\r') --before;
    if (before > 0 && bytes[before - 1] == '\n') return lf + 1;
  }
  return Bytes::npos;
}

Text WithCrLf(const Text& text) {
  std::size_t lf = text.find('\n');
  while (lf != Text::npos && lf > 0 && text[lf - 1] == '\r') lf = text.find('\n', lf + 1);
  if (lf == Text::npos) return text;  // every line already ends with CR LF, as nearly all clients write
  Text out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

std::vector<Text> HttpRequest::HeaderValues(const char* name) const {
  std::vector<Text> values;
  for (const HeaderLine& line : headers) {
    if (SameName(line.name, name)) values.push_back(line.value);
  }
  return values;
}

HttpRequest ParseRequest(const Bytes& received, bool cutShort) {
  HttpRequest request;
  request.asReceived = received.substr(0, received.find('\0'));
  const Text text = WithCrLf(request.asReceived);
  request.method = MethodOf(text);
  const bool upload = IsUploadMethod(request.method);
  if ((request.method == RequestMethod::Other || upload) && !IsRequestLine(text)) request.method = RequestMethod::None;
  // GET and HEAD read their target from byte 5 as they always have; the others from past the method.
  const int targetStart = upload ? static_cast<int>(text.find(' ')) + 2 : kTargetStart;
  if (std::optional<Text> target = TargetOf(text, targetStart)) {
    // The query only busts caches; an escaped %3F stays part of the name. A "?" is never the
    // second byte of a GBK character, so its first byte is where the query begins.
    const std::size_t queryAt = target->find('?');
    request.hasTarget = true;
    request.target = target->substr(0, queryAt);
    if (queryAt != Text::npos) request.query = target->substr(queryAt);
  }
  request.headers = HeaderLines(text);
  request.mayHaveUnreadBytes = cutShort || HeaderEnd(received) != received.size() ||
                               AnyLineNamed(received, "content-length") || AnyLineNamed(received, "transfer-encoding");
  return request;
}

}  // namespace lumivo
