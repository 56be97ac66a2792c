// Request parsing and the mapping of a target to a file under the web root.
#include "http/request.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>

#include "http/media_types.h"

namespace lumivo {
namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kTargetStart = 5;  // the target is read from byte 5 on, after "GET "
constexpr const char* kIndexNames[] = {"index.htm", "index.html"};

struct ContentTypeRow {
  const char* extension;
  const char* type;
};

// Compared in order on the lowered extension; the first equal row wins.
constexpr ContentTypeRow kContentTypes[] = {
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jeg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"bmp", "image/x-xbitmap"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"shtml", "text/html"},
    // Browsers refuse module scripts and stylesheets served under any other type.
    {"js", "text/javascript"},
    {"vbs", "text/plain"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"wasm", "application/wasm"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"pdf", "application/pdf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xml", "application/xml"},
    // What phones share: their photos, videos, recordings, apps and books.
    {"mov", "video/quicktime"},
    {"m4v", "video/x-m4v"},
    {"mkv", "video/x-matroska"},
    {"m4a", "audio/mp4"},
    {"flac", "audio/flac"},
    {"aac", "audio/aac"},
    {"heic", "image/heic"},
    {"heif", "image/heif"},
    {"avif", "image/avif"},
    {"apk", "application/vnd.android.package-archive"},
    {"zip", "application/zip"},
    {"7z", "application/x-7z-compressed"},
    {"epub", "application/epub+zip"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"csv", "text/csv"},
};

// Types read as text, whose characters a browser must be told when they are UTF-8.
constexpr const char* kTextTypes[] = {"text/", "application/json", "application/xml", "image/svg+xml"};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool IsLeadByte(char c) { return static_cast<unsigned char>(c) >= 0x80; }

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

// The characters Windows expands in a name lookup. None of them can stand in a
// Windows name; they are refused on every system, so that both answer alike.
bool HasWildcard(const Text& segment) { return segment.find_first_of("*?<>\"") != Text::npos; }

ResolvedTarget FileTarget(const LocalPath& path) {
  ResolvedTarget result;
  result.kind = TargetKind::File;
  result.path = path;
  // The root has no say: a "." in it is followed by a separator, which no row holds.
  result.contentType = ContentTypeOf(path.rest);
  return result;
}

ResolvedTarget Denied() {
  ResolvedTarget result;
  result.kind = TargetKind::Denied;
  return result;
}

// What a confined target names; nothing when no entry at all has its name.
std::optional<ResolvedTarget> Named(const TargetPath& target, const Text& decoded, const Text& redirectTo) {
  if (target.namesFolder) {
    for (const char* index : kIndexNames) {
      LocalPath candidate = target.path;
      candidate.rest += index;
      if (LookUp(candidate) == EntryKind::File) return FileTarget(candidate);
    }
    // Asked only once no default document was found, so that a served folder costs no more.
    LocalPath folder = target.path;
    folder.rest.pop_back();
    switch (LookUp(folder)) {
      case EntryKind::None:
        return std::nullopt;
      case EntryKind::Denied:
        return Denied();
      case EntryKind::Folder: {
        // A folder this user may not read says so, as one it may not reach does.
        if (!MayListFolder(folder)) return Denied();
        ResolvedTarget result;
        result.kind = TargetKind::Folder;
        result.path = folder;
        result.folderTarget = decoded;
        return result;
      }
      default:
        return ResolvedTarget{};
    }
  }
  switch (LookUp(target.path)) {
    case EntryKind::None:
      return std::nullopt;
    case EntryKind::Denied:
      return Denied();
    case EntryKind::File:
      return FileTarget(target.path);
    case EntryKind::Folder: {
      // Relative links inside the folder need its name to end in "/".
      ResolvedTarget result;
      result.kind = TargetKind::Redirect;
      result.location = HeaderSafeLocation(redirectTo);
      return result;
    }
    default:
      return ResolvedTarget{};
  }
}

}  // namespace

Text HeaderSafeLocation(const Text& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t start = 0;
  while (start + 1 < text.size() && text[start] == '/' && text[start + 1] == '/') ++start;
  Text out;
  for (std::size_t i = start; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte <= 0x20 || byte >= 0x7F || byte == '\\') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsGetRequest(const Text& request) {
  // The method is the whole word: "GETX" is another method, however it begins.
  return std::string_view(request).substr(0, request.find_first_of(" \r\n")) == "GET";
}

bool IsHeadRequest(const Text& request) { return request.compare(0, 5, "HEAD ") == 0; }

RequestMethod MethodOf(const Text& request) {
  if (IsGetRequest(request)) return RequestMethod::Get;
  if (IsHeadRequest(request)) return RequestMethod::Head;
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

Text UrlDecode(const Text& target, PlusSign plus) {
  if (target == "/") return "/index.htm";
  const std::size_t n = target.size();
  Text out(n, '\0');
  std::size_t i = 0, j = 0;
  while (i < n) {
    const char c = target[i];
    if (c == '+' && plus == PlusSign::Space) {
      out[j++] = ' ';
      i += 1;
    } else if (c != '%') {
      out[j++] = c;
      i += 1;
    } else if (i + 1 == n) {
      out[j++] = '%';
      break;
    } else if (i + 2 == n) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      break;
    } else if (!IsHexDigit(target[i + 1])) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      i += 2;
    } else if (!IsHexDigit(target[i + 2])) {
      out[j++] = '%';
      out[j++] = target[i + 1];
      out[j++] = target[i + 2];
      i += 3;
    } else {
      out[j++] = static_cast<char>(HexByte(target[i + 1], target[i + 2]));
      i += 3;
    }
  }
  // A decoded zero byte ends the name, as it would for the system's file functions.
  return out.substr(0, out.find('\0'));
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameLetters(const Text& text, std::size_t at, std::size_t length, const char* word) {
  return Lower(text.substr(at, length)) == word;
}

// Reads the digits at `at`, moving past them; false when there are none.
bool ReadDigits(const Text& text, std::size_t& at, std::int64_t& value) {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  const std::size_t start = at;
  value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const int digit = text[at] - '0';
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  return at > start;
}

void SkipBlanks(const Text& text, std::size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

// One "bytes=..." value; None for anything but a single well-formed range.
ByteRange ParseRangeValue(const Text& value) {
  std::size_t at = 0;
  SkipBlanks(value, at);
  if (!SameLetters(value, at, 5, "bytes")) return {};
  at += 5;
  SkipBlanks(value, at);
  if (at >= value.size() || value[at] != '=') return {};
  ++at;
  SkipBlanks(value, at);
  std::int64_t first = 0, last = 0;
  const bool hasFirst = ReadDigits(value, at, first);
  SkipBlanks(value, at);
  if (at >= value.size() || value[at] != '-') return {};
  ++at;
  SkipBlanks(value, at);
  const bool hasLast = ReadDigits(value, at, last);
  SkipBlanks(value, at);
  if (at != value.size()) return {};  // a second range, or anything else after the first
  ByteRange range;
  if (hasFirst && hasLast) {
    if (last < first) return {};
    range.form = RangeForm::Span;
    range.first = first;
    range.last = last;
  } else if (hasFirst) {
    range.form = RangeForm::From;
    range.first = first;
  } else if (hasLast) {
    range.form = RangeForm::Suffix;
    range.suffix = last;
  }
  return range;
}

}  // namespace

namespace {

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
std::optional<Text> TargetOf(const Text& request) {
  const std::size_t lineEnd = request.find(kLineEnd);
  if (lineEnd == Text::npos) return std::nullopt;
  const std::size_t space = request.rfind(' ', lineEnd);
  if (space == Text::npos) return std::nullopt;
  const int spacePosition = static_cast<int>(space) + 1;  // 1-based, as Substring counts
  return OriginForm(TrimTarget(Substring(request, kTargetStart, spacePosition - kTargetStart)));
}

}  // namespace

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
  if (request.method == RequestMethod::Other && !IsRequestLine(text)) request.method = RequestMethod::None;
  if (std::optional<Text> target = TargetOf(text)) {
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

ByteRange RequestedRange(const HttpRequest& request) {
  const std::vector<Text> values = request.HeaderValues("range");
  return values.empty() ? ByteRange{} : ParseRangeValue(values.back());
}

RangeSelection SelectRange(const ByteRange& range, std::int64_t length) {
  if (length <= 0) return {};
  RangeSelection selection{RangeAnswer::Part, 0, length - 1};
  switch (range.form) {
    case RangeForm::None:
      return {};
    case RangeForm::From:
    case RangeForm::Span:
      if (range.first >= length) return {RangeAnswer::Unsatisfiable};
      selection.first = range.first;
      if (range.form == RangeForm::Span) selection.last = std::min(range.last, length - 1);
      return selection;
    case RangeForm::Suffix:
      if (range.suffix == 0) return {RangeAnswer::Unsatisfiable};
      selection.first = range.suffix >= length ? 0 : length - range.suffix;
      return selection;
  }
  return {};
}

Text ContentTypeOf(const Text& path) {
  // A "." is never the second byte of a GBK character, so the last one found byte by byte
  // is the one the character scan finds, and UTF-8 names are read right as well.
  const std::size_t dot = path.rfind('.');
  if (dot == Text::npos) return kDefaultContentType;
  const Text extension = Lower(path.substr(dot + 1));
  for (const ContentTypeRow& row : kContentTypes) {
    if (extension == row.extension) return row.type;
  }
  const char* systemType = MediaTypeOf(extension);
  return systemType ? systemType : kDefaultContentType;
}

bool IsTextType(const Text& contentType) {
  return std::any_of(std::begin(kTextTypes), std::end(kTextTypes),
                     [&](const char* type) { return contentType.rfind(type, 0) == 0; });
}

Text WithCharset(const Text& contentType, const Bytes& head, bool cut) {
  static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
  if (!IsTextType(contentType)) return contentType;
  // Plain ASCII, or GBK, is left for the browser to guess as it always has.
  const bool utf8 = head.rfind(kByteOrderMark, 0) == 0 || (HasNonAscii(head) && IsStrictUtf8(head, cut));
  return utf8 ? contentType + "; charset=utf-8" : contentType;
}

bool IsServableName(const Text& name) {
  return name != "." && name != ".." && !HasWildcard(name) && !IsReservedName(name);
}

std::optional<TargetPath> LocalPathFor(const Text& webRoot, const Text& decoded) {
  if (decoded.empty() || decoded[0] != '/') return std::nullopt;
  TargetPath result;
  result.path.root = webRoot;
  result.path.encoding = TargetEncoding(decoded);
  // GBK text is walked a character at a time so that a second byte 5C is never a separator.
  const bool characterWise = result.path.encoding == NameEncoding::Ansi;
  Text segment;
  bool refused = false;
  auto endSegment = [&] {
    if (segment.empty()) return;
    if (!IsServableName(segment)) refused = true;
    result.path.rest += kPathSeparator;
    result.path.rest += segment;
    segment.clear();
  };
  bool lastWasSeparator = false;
  for (std::size_t i = 0; i < decoded.size();) {
    std::size_t width = characterWise && IsLeadByte(decoded[i]) && i + 1 < decoded.size() ? 2 : 1;
    lastWasSeparator = width == 1 && IsTargetSeparator(decoded[i]);
    if (lastWasSeparator) {
      endSegment();
    } else {
      segment.append(decoded, i, width);
    }
    i += width;
  }
  endSegment();
  if (refused) return std::nullopt;
  if (lastWasSeparator) result.path.rest += kPathSeparator;
  result.namesFolder = lastWasSeparator;
  return result;
}

ResolvedTarget ResolveTarget(const HttpRequest& request, const Text& webRoot) {
  if (!request.hasTarget) return {};
  const Text& targetPath = request.target;
  const Text redirectTo = targetPath + "/" + request.query;

  // Browsers send "+" as it stands: the name with "+" comes first. Links written for
  // servers that read "+" as a space still reach their file when no such name exists.
  const bool hasPlus = targetPath.find('+') != Text::npos;
  for (PlusSign plus : {PlusSign::Plus, PlusSign::Space}) {
    if (plus == PlusSign::Space && !hasPlus) break;
    // "/" is left as a folder target, so that it gets both default documents like any folder.
    const Text decoded = targetPath == "/" ? targetPath : UrlDecode(targetPath, plus);
    const std::optional<TargetPath> confined = LocalPathFor(webRoot, decoded);
    if (!confined) continue;
    if (std::optional<ResolvedTarget> named = Named(*confined, decoded, redirectTo)) return *named;
  }
  return {};
}

}  // namespace lumivo
