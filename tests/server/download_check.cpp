#include "server/download_check.h"

namespace lumivo {
namespace {

// The body texts of the fixed answers, GBK.
const Bytes kBusyBody =
    "\xC1\xAC\xBD\xD3\xD2\xD1\xBE\xAD\xB4\xEF\xB5\xBD\xC9\xCF\xCF\xDE\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD6\xD8\xCA\xD4";
const Bytes kNotFoundBody = "\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6\xD4\xDA";

// The value of a header line of name in header, or "" when it has none.
Bytes HeaderValue(const Bytes& header, const Bytes& name) {
  const std::size_t at = header.find("\r\n" + name + ": ");
  if (at == Bytes::npos) return "";
  const std::size_t from = at + 4 + name.size();
  return header.substr(from, header.find("\r\n", from) - from);
}

}  // namespace

Download Judge(const Bytes& received, const Bytes& content) {
  if (received.empty()) return Download::NoAnswer;
  const std::size_t end = received.find("\r\n\r\n");
  if (end == Bytes::npos) return Download::Wrong;
  const Bytes header = received.substr(0, end + 2);
  const Bytes body = received.substr(end + 4);
  if (header.compare(0, 13, "HTTP/1.1 503 ") == 0) return body == kBusyBody ? Download::Busy : Download::Wrong;
  if (header.compare(0, 13, "HTTP/1.1 404 ") == 0) return body == kNotFoundBody ? Download::NotFound : Download::Wrong;
  if (header.compare(0, 13, "HTTP/1.1 200 ") != 0) return Download::Wrong;
  const Bytes length = HeaderValue(header, "Content-Length");
  if (length != std::to_string(content.size())) return Download::Wrong;
  if (content.compare(0, body.size(), body) != 0 || body.size() > content.size()) return Download::Wrong;
  return body.size() == content.size() ? Download::Complete : Download::Cut;
}

std::string NameOf(Download judgement) {
  switch (judgement) {
    case Download::Complete: return "complete";
    case Download::Busy: return "busy";
    case Download::NotFound: return "not found";
    case Download::Cut: return "cut";
    case Download::NoAnswer: return "no answer";
    case Download::Wrong: return "WRONG";
  }
  return "?";
}

}  // namespace lumivo
