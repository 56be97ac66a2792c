#include "server/kept_connection.h"

#include <utility>
#include <vector>

namespace lumivo {
namespace {

constexpr char kCloseLine[] = "Connection: close\r\n";
constexpr char kKeepAliveLine[] = "Connection: keep-alive\r\n";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The version at the end of the request line ("HTTP/1.1"), or empty.
Text VersionOf(const HttpRequest& request) {
  const Text& text = request.asReceived;
  std::size_t end = text.find('\n');
  if (end == Text::npos) return Text();
  if (end > 0 && text[end - 1] == '\r') --end;
  const std::size_t space = text.rfind(' ', end);
  if (space == Text::npos) return Text();
  return text.substr(space + 1, end - space - 1);
}

// Whether any Connection line of the request names token (lower case), in any case.
bool ConnectionNames(const HttpRequest& request, const Text& token) {
  for (const Text& value : request.HeaderValues("connection")) {
    std::size_t at = 0;
    while (at <= value.size()) {
      std::size_t comma = value.find(',', at);
      if (comma == Text::npos) comma = value.size();
      std::size_t first = at;
      std::size_t last = comma;
      while (first < last && IsBlank(value[first])) ++first;
      while (last > first && IsBlank(value[last - 1])) --last;
      if (last - first == token.size()) {
        bool same = true;
        for (std::size_t i = 0; i < token.size(); ++i) same = same && Lower(value[first + i]) == token[i];
        if (same) return true;
      }
      at = comma + 1;
    }
  }
  return false;
}

bool IsHttp10(const HttpRequest& request) { return VersionOf(request) == "HTTP/1.0"; }

// A Content-Length value as a number: digits alone between blanks, not absurdly long.
std::optional<std::size_t> LengthValue(const Text& value) {
  constexpr std::size_t kMostDigits = 15;
  std::size_t first = 0;
  std::size_t last = value.size();
  while (first < last && IsBlank(value[first])) ++first;
  while (last > first && IsBlank(value[last - 1])) --last;
  if (first == last || last - first > kMostDigits) return std::nullopt;
  std::size_t length = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (value[i] < '0' || value[i] > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(value[i] - '0');
  }
  return length;
}

}  // namespace

bool ClientKeepsOpen(const HttpRequest& request) {
  const Text version = VersionOf(request);
  if (version == "HTTP/1.1") return !ConnectionNames(request, "close");
  if (version == "HTTP/1.0") return ConnectionNames(request, "keep-alive") && !ConnectionNames(request, "close");
  return false;
}

std::optional<std::size_t> AnnouncedBodyLength(const HttpRequest& request) {
  if (!request.HeaderValues("transfer-encoding").empty()) return std::nullopt;
  const std::vector<Text> lengths = request.HeaderValues("content-length");
  if (lengths.empty()) return 0;
  const std::optional<std::size_t> length = LengthValue(lengths.front());
  for (const Text& value : lengths) {
    if (LengthValue(value) != length) return std::nullopt;
  }
  return length;
}

Answer KeptAnswer(Answer answer, const HttpRequest& request) {
  // Only a whole line counts: the status line comes first, so one is always before it.
  const Text line = Text("\r\n") + kCloseLine;
  const std::size_t at = answer.header.find(line);
  if (at == Bytes::npos) return answer;
  if (IsHttp10(request)) {
    answer.header.replace(at + 2, line.size() - 2, kKeepAliveLine);
  } else {
    answer.header.erase(at + 2, line.size() - 2);
  }
  return answer;
}

bool BodySentWhole(const Answer& answer) {
  if (answer.body.kind != AnswerBody::Kind::File || !answer.body.file) return true;
  if (answer.body.end <= answer.body.first) return true;
  // Read never passes the length seen at opening and gives nothing once the file is shorter.
  ReadOnlyFile& file = *answer.body.file;
  return file.Seek(answer.body.end - 1) && !file.Read(1).empty();
}

}  // namespace lumivo
