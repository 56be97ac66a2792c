// PUT and form uploads: from the request to a saved file and the answer that names it.
#include "upload/upload_answer.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/gbk_convert.h"
#include "base/utf8.h"
#include "http/listing.h"
#include "http/percent_encoding.h"
#include "http/resolve_target.h"
#include "http/responses.h"
#include "upload/body_reader.h"
#include "upload/part_file.h"
#include "upload/tus_serve.h"
#include "upload/upload_name.h"

namespace lumivo {

// Each reason is UTF-8 text: it goes into HTML pages declared utf-8 and passes through Utf8ToGbk
// before reaching the client log. AnswerForm compares text against kReasonCut to tell a cut body
// from other write failures.
const char kReasonDiskFull[] = "\xE7\xA3\x81\xE7\x9B\x98\xE7\xA9\xBA\xE9\x97\xB4\xE4\xB8\x8D\xE8\xB6\xB3";  // 磁盘空间不足
const char kReasonCut[] = "\xE8\xBF\x9E\xE6\x8E\xA5\xE4\xB8\xAD\xE6\x96\xAD";  // 连接中断
const char kReasonWriteFailed[] = "\xE4\xB8\x8D\xE8\x83\xBD\xE5\x86\x99\xE5\x85\xA5";  // 不能写入
const char kReasonMalformed[] = "\xE6\xA0\xBC\xE5\xBC\x8F\xE9\x94\x99\xE8\xAF\xAF";  // 格式错误

namespace {

// The longest boundary a form may give.
constexpr std::size_t kLongestBoundary = 70;

// Log line prefixes in UTF-8. LogReceived and LogFailed convert them to GBK along with the rest of
// the line.
constexpr char kLogReceived[] = "\xE6\x94\xB6\xE5\x88\xB0\xE4\xB8\x8A\xE4\xBC\xA0:";  // 收到上传
constexpr char kLogFailed[] = "\xE4\xB8\x8A\xE4\xBC\xA0\xE5\xA4\xB1\xE8\xB4\xA5:";  // 上传失败

// The shared head of FormResultPage. Its li.f rule colours the lines of failed files and of the
// overall trouble.
constexpr char kPageStart[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>\xE4\xB8\x8A\xE4\xBC\xA0\xE7\xBB\x93\xE6\x9E\x9C</title>\n<style>\n"  // 上传结果
    "body{margin:0;font:16px/1.4 system-ui,sans-serif;color:#222;background:#fff}\n"
    "h1{margin:0;padding:14px 16px;font-size:18px;background:#f2f2f2;border-bottom:1px solid #ddd}\n"
    "ul{list-style:none;margin:0;padding:0}\n"
    "li{padding:12px 16px;border-bottom:1px solid #eee;word-break:break-all}\n"
    "li.f{color:#b00020}\n"
    "small{display:block;color:#666;font-size:13px}\n"
    "a{display:block;min-height:48px;box-sizing:border-box;padding:12px 16px;color:#0645ad;text-decoration:none}\n"
    "</style></head><body>\n";

// Strips spaces and tabs (nothing else) from both ends; all-blank text gives empty. Once a
// non-blank byte exists, find_last_not_of cannot be npos. Example: " a b\t" gives "a b".
Text Trimmed(const Text& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == Text::npos) return Text();
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// name as the client log shows it: GBK, as every line of the log.
Text LogName(const Text& name) { return HasNonAscii(name) && IsStrictUtf8(name) ? Utf8ToGbk(name) : name; }

// Only the peer's address goes into the log; the port is read and dropped.
Text ClientAddress(TcpSocket& connection) {
  Text address;
  std::uint16_t port = 0;
  connection.PeerAddress(address, port);
  return address;
}

// Where the last separator of a decoded target is, walked as LocalPathFor walks it.
std::size_t LastSeparator(const Text& decoded) {
  // In an Ansi target, a high byte followed by another byte is taken as a two-byte character and
  // skipped whole. A trail byte equal to a separator byte is then not taken as a separator.
  // Returns npos when the target has no separator.
  const bool characterWise = TargetEncoding(decoded) == NameEncoding::Ansi;
  std::size_t last = Text::npos;
  for (std::size_t i = 0; i < decoded.size();) {
    const bool lead = characterWise && static_cast<unsigned char>(decoded[i]) >= 0x80 && i + 1 < decoded.size();
    if (!lead && IsTargetSeparator(decoded[i])) last = i;
    i += lead ? 2 : 1;
  }
  return last;
}

// Bytes of a link that cannot stand as they are: all but letters, digits, "/" and "-._~".
bool MustEscapeInAddress(unsigned char byte) {
  // The predicate PercentEncoded uses for saved-file links. "/" stays plain, so the folder path
  // keeps its separators.
  const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                     byte == '/' || byte == '-' || byte == '.' || byte == '_' || byte == '~';
  return !plain;
}

// A bare page that holds only the escaped reason, with no extra header lines.
Answer StatusOnly(const char* status, const Text& reason) {
  return UploadAnswer(status, "", "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body><p>" +
                                      HtmlText(reason) + "</p></body></html>\n");
}

// The value of a Content-Disposition parameter (quoted or not), nothing when absent;
// filename* (RFC 5987, UTF-8'') is read as the decoded UTF-8 it carries.
std::optional<Text> DispositionParameter(const Text& value, const Text& wanted) {
  // The search starts after the first ';', so the disposition type before it is never matched as a
  // parameter.
  std::size_t at = value.find(';');
  while (at != Text::npos && at < value.size()) {
    ++at;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    // A parameter with no '=' ends the search, and nothing is found.
    const std::size_t equals = value.find('=', at);
    if (equals == Text::npos) return std::nullopt;
    // Keys are trimmed and lowercased, so wanted must be lowercase: "FileName =" matches
    // "filename".
    const Text key = Lower(Trimmed(value.substr(at, equals - at)));
    Text parameter;
    std::size_t end = equals + 1;
    // A quoted value takes a backslash as escaping the next byte, and an unclosed quote runs to
    // the end. Example: filename="a\"b.txt" gives a"b.txt.
    if (end < value.size() && value[end] == '"') {
      for (++end; end < value.size() && value[end] != '"'; ++end) {
        if (value[end] == '\\' && end + 1 < value.size()) ++end;
        parameter += value[end];
      }
      if (end < value.size()) ++end;  // the closing quote
    } else {
      // An unquoted value runs to the next ';' and is trimmed.
      const std::size_t semicolon = value.find(';', end);
      parameter = Trimmed(value.substr(end, semicolon == Text::npos ? Text::npos : semicolon - end));
      end = semicolon == Text::npos ? value.size() : semicolon;
    }
    // The first parameter with the wanted key wins; later duplicates are ignored.
    if (key == wanted) return parameter;
    at = value.find(';', end);
  }
  return std::nullopt;
}

// The file name a form part carries, from its header text; nothing for a part that is no file.
std::optional<Text> PartFileName(const Text& header) {
  // Walks the header's CRLF-separated lines; only the first Content-Disposition line is read. Its
  // filename* is preferred when its charset is utf-8 (any case): filename*=utf-8''a%20b.txt gives
  // "a b.txt". Otherwise plain filename is used.
  std::size_t line = 0;
  while (line < header.size()) {
    std::size_t end = header.find("\r\n", line);
    if (end == Text::npos) end = header.size();
    const Text text = header.substr(line, end - line);
    const std::size_t colon = text.find(':');
    if (colon != Text::npos && Lower(Trimmed(text.substr(0, colon))) == "content-disposition") {
      const Text value = text.substr(colon + 1);
      if (std::optional<Text> extended = DispositionParameter(value, "filename*")) {
        const std::size_t quote = extended->find("''");
        if (quote != Text::npos && Lower(extended->substr(0, quote)) == "utf-8") {
          return UrlDecode(extended->substr(quote + 2), PlusSign::Plus);
        }
      }
      return DispositionParameter(value, "filename");
    }
    // Skips the CRLF. Callers pass the header with its last CRLF, so the final line is found like
    // the others.
    line = end + 2;
  }
  return std::nullopt;
}

// The boundary of a multipart/form-data request; empty when it is none.
Text FormBoundary(const HttpRequest& request) {
  // A form needs exactly one Content-Type that starts, in any case, with multipart/form-data. The
  // boundary is cut from the original text, so its case is kept. Example: "multipart/form-data;
  // boundary=abc; x=1" gives "abc".
  const std::vector<Text> types = request.HeaderValues("content-type");
  if (types.size() != 1) return Text();
  const Text type = Trimmed(types[0]);
  const Text lower = Lower(type);
  if (lower.compare(0, 19, "multipart/form-data") != 0) return Text();
  std::size_t at = lower.find("boundary=");
  if (at == Text::npos) return Text();
  at += 9;
  Text boundary;
  // A quoted boundary needs its closing quote, or there is no boundary.
  if (at < type.size() && type[at] == '"') {
    const std::size_t end = type.find('"', at + 1);
    if (end == Text::npos) return Text();
    boundary = type.substr(at + 1, end - at - 1);
  } else {
    boundary = Trimmed(type.substr(at, type.find(';', at) == Text::npos ? Text::npos : type.find(';', at) - at));
  }
  // A boundary longer than 70 bytes counts as none, so the request is not treated as a form.
  return boundary.size() <= kLongestBoundary ? boundary : Text();
}

// One file of a form as it came out.
struct FormFile {
  Text clientName;
  Text savedName;  // empty when it failed
  // The byte count of a saved file; failed files record 0.
  std::int64_t size = 0;
  Text reason;     // why it failed
};

// A form's body taken apart as it streams by: each file part written to a part file
// of its own and saved once its closing boundary has come; other parts skipped.
class FormReceiver {
 public:
  // The CRLF before each boundary belongs to the delimiter. A file's bytes therefore exclude the
  // line end that precedes its boundary.
  FormReceiver(const LocalPath& folder, const Text& boundary) : folder_(folder), delimiter_("\r\n--" + boundary) {
    // The body's first boundary has no line end before it: one is made up, so that all look alike.
    buffer_ = "\r\n";
  }

  // More asks for further bytes; Done follows the closing "--". Every other value stops the form.
  enum class Step { More, Done, Malformed, DiskFull, WriteFailed };

  // Takes the body's next bytes.
  Step Take(const Bytes& piece) {
    // Bytes accumulate in buffer_, and the loop moves through as many states as the buffered bytes
    // allow.
    buffer_ += piece;
    for (;;) {
      switch (state_) {
        // Preamble and Data share the delimiter search. Write ignores anything outside Data, so
        // preamble bytes are dropped.
        case State::Preamble:
        case State::Data: {
          const std::size_t found = buffer_.find(delimiter_);
          if (found == Bytes::npos) {
            // What cannot be the start of a boundary is written now; the rest waits for more.
            const std::size_t keep = delimiter_.size() - 1;
            if (buffer_.size() > keep) {
              const std::size_t flush = buffer_.size() - keep;
              if (const Step step = Write(flush); step != Step::More) return step;
              buffer_.erase(0, flush);
            }
            return Step::More;
          }
          // The bytes before the delimiter end the current part; they are written, then the
          // delimiter is erased.
          if (const Step step = Write(found); step != Step::More) return step;
          buffer_.erase(0, found + delimiter_.size());
          if (state_ == State::Data) {
            // Only a delimiter that ends Data closes a file; the first one ends the preamble.
            if (const Step step = FinishPart(); step != Step::More) return step;
          }
          state_ = State::AfterDelimiter;
          continue;
        }
        case State::AfterDelimiter:
          // Two bytes decide what follows: "--" closes the form, CRLF starts another part,
          // anything else is malformed.
          if (buffer_.size() < 2) return Step::More;
          if (buffer_.compare(0, 2, "--") == 0) {
            state_ = State::Epilogue;
            continue;
          }
          if (buffer_.compare(0, 2, "\r\n") != 0) return Step::Malformed;
          buffer_.erase(0, 2);
          state_ = State::Headers;
          continue;
        case State::Headers: {
          const std::size_t end = buffer_.find("\r\n\r\n");
          // While headers are incomplete, the buffer may grow only to kLongestPartHeader.
          if (end == Bytes::npos) return buffer_.size() > kLongestPartHeader ? Step::Malformed : Step::More;
          // end+2 keeps the last header line's CRLF for PartFileName's line walk.
          const std::optional<Text> name = PartFileName(buffer_.substr(0, end + 2));
          buffer_.erase(0, end + 4);
          if (const Step step = StartPart(name); step != Step::More) return step;
          state_ = State::Data;
          continue;
        }
        case State::Epilogue:
          // Everything after the closing delimiter is discarded, and each later Take answers Done
          // again.
          buffer_.clear();
          return Step::Done;
      }
    }
  }

  // The files whole so far, and the failed ones.
  const std::vector<FormFile>& Files() const { return files_; }
  // The file being received when the body broke off, given up with reason.
  void GiveUp(const Text& reason) {
    // Only a file whose part is still open is recorded here. Its part is removed and it is listed
    // as failed with size 0.
    if (!part_.IsOpen()) return;
    part_.Remove();
    files_.push_back({clientName_, Text(), 0, reason});
  }

 private:
  enum class State { Preamble, Headers, Data, AfterDelimiter, Epilogue };

  // A part with no file name, or an empty one, creates no part file.
  Step StartPart(const std::optional<Text>& name) {
    // A part without a file name (a text field, or no file chosen) carries nothing to save.
    if (!name || name->empty()) return Step::More;
    clientName_ = *name;
    // A part file that cannot be created is recorded as failed and stops the whole form.
    if (!part_.Create(folder_)) {
      files_.push_back({clientName_, Text(), 0, kReasonWriteFailed});
      return Step::WriteFailed;
    }
    // The free-space counter restarts for each file.
    sinceSpaceCheck_ = 0;
    return Step::More;
  }

  Step Write(std::size_t count) {
    // Writes the first count bytes of buffer_; the caller erases them afterwards.
    if (state_ != State::Data || !part_.IsOpen() || count == 0) return Step::More;
    const WriteResult result = part_.Write(buffer_.data(), count);
    sinceSpaceCheck_ += static_cast<std::int64_t>(count);
    // Free space is checked every kSpaceCheckEvery bytes. A margin that is gone fails the file as
    // disk full even when this write succeeded.
    if (result == WriteResult::Written && sinceSpaceCheck_ >= kSpaceCheckEvery) {
      sinceSpaceCheck_ = 0;
      if (!LeavesMargin(folder_, 0)) return Fail(kReasonDiskFull, Step::DiskFull);
    }
    if (result == WriteResult::DiskFull) return Fail(kReasonDiskFull, Step::DiskFull);
    if (result == WriteResult::Failed) return Fail(kReasonWriteFailed, Step::WriteFailed);
    return Step::More;
  }

  Step Fail(const char* reason, Step step) {
    GiveUp(reason);
    return step;
  }

  // The size is read before MakeFinal turns the part into the final file. saved receives the name
  // actually used, which the page shows.
  Step FinishPart() {
    if (!part_.IsOpen()) return Step::More;
    const std::int64_t size = part_.Size();
    Text saved;
    const WriteResult result = part_.MakeFinal(SafeUploadName(clientName_), saved);
    if (result == WriteResult::Written) {
      files_.push_back({clientName_, saved, size, Text()});
      return Step::More;
    }
    // A file that cannot be finalized stops the form and is listed as failed with size 0.
    const bool full = result == WriteResult::DiskFull;
    files_.push_back({clientName_, Text(), 0, full ? kReasonDiskFull : kReasonWriteFailed});
    return full ? Step::DiskFull : Step::WriteFailed;
  }

  LocalPath folder_;
  Bytes delimiter_;
  Bytes buffer_;
  State state_ = State::Preamble;
  PartFile part_;
  Text clientName_;
  std::int64_t sinceSpaceCheck_ = 0;
  std::vector<FormFile> files_;
};

// A decimal count followed by a space and the UTF-8 unit text.
Text ByteCount(std::int64_t size) { return std::to_string(size) + " \xE5\xAD\x97\xE8\x8A\x82"; }  // 字节

// The page that tells a form's sender what came of each file, with a link back.
Text FormResultPage(const std::vector<FormFile>& files, const Text& folderAddress, const Text& trouble) {
  // Every client-supplied text is escaped with HtmlText. Failed files get class f, an empty list
  // gets a single line, and trouble is added as a final failed line.
  Text page = kPageStart;
  page += "<h1>\xE4\xB8\x8A\xE4\xBC\xA0\xE7\xBB\x93\xE6\x9E\x9C</h1>\n<ul>\n";  // 上传结果
  for (const FormFile& file : files) {
    if (file.savedName.empty()) {
      page += "<li class=\"f\">" + HtmlText(file.clientName) + "<small>\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A" + HtmlText(file.reason) +  // 失败：
              "</small></li>\n";
    } else {
      page += "<li>" + HtmlText(file.clientName) + "<small>\xE5\xB7\xB2\xE4\xBF\x9D\xE5\xAD\x98\xE4\xB8\xBA " + HtmlText(file.savedName) + "\xEF\xBC\x8C" +  // 已保存为 ，
              ByteCount(file.size) + "</small></li>\n";
    }
  }
  if (files.empty()) page += "<li>\xE6\xB2\xA1\xE6\x9C\x89\xE6\x94\xB6\xE5\x88\xB0\xE6\x96\x87\xE4\xBB\xB6</li>\n";  // 没有收到文件
  if (!trouble.empty()) page += "<li class=\"f\">" + HtmlText(trouble) + "</li>\n";
  page += "</ul>\n<a href=\"" + HtmlText(folderAddress) + "\">\xE8\xBF\x94\xE5\x9B\x9E\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9</a>\n</body></html>\n";  // 返回文件夹
  return page;
}

// The answer a failure that ended the body's reading gets, logged for name.
UploadResult Failed(Server& server, TcpSocket& connection, const Text& name, const char* status, const char* reason) {
  // Logs first, then answers. The false result says the body was not read whole, so rest is not
  // handed back.
  LogFailed(server, connection, name, reason);
  return {StatusOnly(status, reason), false};
}

UploadResult AnswerPut(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                       Bytes& rest) {
  // All refusals come before SendContinueIfExpected, so a refused client is not invited to send
  // its body.
  const UploadPlace place = PlaceOf(server.CurrentWebRoot(), request.target);
  if (place.kind == UploadPlace::Kind::NotFound) return {NotFoundAnswer(server.Responses()), false};
  if (place.kind == UploadPlace::Kind::Denied) return {ForbiddenAnswer(server.Responses()), false};
  // A folder's name takes no file's bytes.
  if (place.name.empty()) return {StatusOnly("409 Conflict", "\xE8\xBF\x99\xE6\x98\xAF\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9"), false};  // 这是文件夹
  const BodyFraming framing = FramingOf(request);
  if (framing.kind == BodyFraming::Kind::None) return {StatusOnly("411 Length Required", kReasonMalformed), false};
  if (framing.kind == BodyFraming::Kind::Invalid) return {StatusOnly("400 Bad Request", kReasonMalformed), false};
  // Space can be checked ahead only for a declared length; other framings are checked while the
  // body is written.
  if (framing.kind == BodyFraming::Kind::Length && !LeavesMargin(place.folder, framing.length)) {
    return Failed(server, connection, place.name, "507 Insufficient Storage", kReasonDiskFull);
  }
  PartFile part;
  if (!part.Create(place.folder)) return Failed(server, connection, place.name, "403 Forbidden", kReasonWriteFailed);
  SendContinueIfExpected(connection, request);
  // rest holds the body's first bytes, read along with the header. It is cleared so the caller
  // sees nothing until TakeRest.
  BodyReader reader(connection, std::move(rest), framing);
  rest.clear();
  Bytes piece;
  std::int64_t sinceSpaceCheck = 0;
  for (;;) {
    const BodyRead read = reader.Next(piece);
    if (read == BodyRead::End) break;
    if (read == BodyRead::Cut) return Failed(server, connection, place.name, "400 Bad Request", kReasonCut);
    if (read == BodyRead::Malformed) return Failed(server, connection, place.name, "400 Bad Request", kReasonMalformed);
    const WriteResult written = part.Write(piece.data(), piece.size());
    sinceSpaceCheck += static_cast<std::int64_t>(piece.size());
    // The comma expression resets the counter before checking. spaceLow is true only when a check
    // ran and found the margin gone.
    const bool spaceLow = sinceSpaceCheck >= kSpaceCheckEvery && (sinceSpaceCheck = 0, !LeavesMargin(place.folder, 0));
    if (written == WriteResult::DiskFull || spaceLow) {
      return Failed(server, connection, place.name, "507 Insufficient Storage", kReasonDiskFull);
    }
    if (written == WriteResult::Failed) return Failed(server, connection, place.name, "500 Error", kReasonWriteFailed);
  }
  const std::int64_t size = part.Size();
  Text saved;
  // MakeFinal receives the safe form of the requested name. The log and the Location line use
  // saved, the name actually given.
  switch (part.MakeFinal(SafeUploadName(place.name), saved)) {
    case WriteResult::Written:
      break;
    case WriteResult::DiskFull:
      return Failed(server, connection, place.name, "507 Insufficient Storage", kReasonDiskFull);
    case WriteResult::Failed:
      return Failed(server, connection, place.name, "500 Error", kReasonWriteFailed);
  }
  LogReceived(server, connection, saved, size);
  // Bytes read past the body are handed back, so the next request on the connection can be read
  // from them.
  rest = reader.TakeRest();
  const Text address = SavedFileAddress(prefix, place.folderTarget, saved);
  return {UploadAnswer("201 Created", "Location: " + address + "\r\n",
                       "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body><p>\xE5\xB7\xB2\xE4\xBF\x9D\xE5\xAD\x98\xE4\xB8\xBA <a href=\"" +  // 已保存为
                           HtmlText(address) + "\">" + HtmlText(saved) + "</a>\xEF\xBC\x8C" + ByteCount(size) +  // ，
                           "</p></body></html>\n"),
          true};
}

UploadResult AnswerForm(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                        Bytes& rest) {
  const UploadPlace place = PlaceOf(server.CurrentWebRoot(), request.target);
  // A form goes to a folder's address; a file's, or nothing's, is not found.
  if (place.kind == UploadPlace::Kind::NotFound || !place.name.empty()) return {NotFoundAnswer(server.Responses()), false};
  if (place.kind == UploadPlace::Kind::Denied) return {ForbiddenAnswer(server.Responses()), false};
  const Text boundary = FormBoundary(request);
  if (boundary.empty()) return {StatusOnly("415 Unsupported Media Type", kReasonMalformed), false};
  const BodyFraming framing = FramingOf(request);
  if (framing.kind == BodyFraming::Kind::None) return {StatusOnly("411 Length Required", kReasonMalformed), false};
  if (framing.kind == BodyFraming::Kind::Invalid) return {StatusOnly("400 Bad Request", kReasonMalformed), false};
  // Computed before reading, since even the early disk-full page links back to the folder.
  const Text folderAddress = SavedFileAddress(prefix, place.folderTarget, Text());
  if (framing.kind == BodyFraming::Kind::Length && !LeavesMargin(place.folder, framing.length)) {
    LogFailed(server, connection, Text(), kReasonDiskFull);
    return {UploadAnswer("507 Insufficient Storage", "", FormResultPage({}, folderAddress, kReasonDiskFull)), false};
  }
  SendContinueIfExpected(connection, request);
  BodyReader reader(connection, std::move(rest), framing);
  rest.clear();
  FormReceiver form(place.folder, boundary);
  Bytes piece;
  const char* status = "200 OK";
  Text trouble;
  bool whole = false;
  for (bool reading = true; reading;) {
    const BodyRead read = reader.Next(piece);
    FormReceiver::Step step = FormReceiver::Step::More;
    if (read == BodyRead::Data) {
      step = form.Take(piece);
    } else if (read == BodyRead::End) {
      // A body that ends before the form's closing boundary was cut short on the way.
      step = form.Take(Bytes());
      if (step == FormReceiver::Step::More) step = FormReceiver::Step::Malformed;
    } else {
      // A cut becomes WriteFailed with kReasonCut as trouble, so the open file is given up with
      // that reason and the status is 400. Any other read failure is malformed.
      step = read == BodyRead::Cut ? FormReceiver::Step::WriteFailed : FormReceiver::Step::Malformed;
      if (read == BodyRead::Cut) trouble = kReasonCut;
    }
    switch (step) {
      case FormReceiver::Step::More:
        continue;
      case FormReceiver::Step::Done:
        // The epilogue is read to the body's end, so that the connection can go on.
        while ((read == BodyRead::Data) && reader.Next(piece) == BodyRead::Data) {
        }
        whole = reader.Whole();
        reading = false;
        break;
      case FormReceiver::Step::Malformed:
        // Malformed gives up the open file. A cut reason already set is kept as trouble.
        form.GiveUp(kReasonMalformed);
        status = "400 Bad Request";
        if (trouble.empty()) trouble = kReasonMalformed;
        reading = false;
        break;
      // The failing file was already recorded by Write or FinishPart, so nothing is given up here.
      case FormReceiver::Step::DiskFull:
        status = "507 Insufficient Storage";
        trouble = kReasonDiskFull;
        reading = false;
        break;
      case FormReceiver::Step::WriteFailed:
        form.GiveUp(trouble.empty() ? kReasonWriteFailed : trouble.c_str());
        // A cut body answers 400; any other write failure answers 500.
        status = trouble == kReasonCut ? "400 Bad Request" : "500 Error";
        if (trouble.empty()) trouble = kReasonWriteFailed;
        reading = false;
        break;
    }
  }
  // Every file, saved or failed, reaches the client log only after reading ends.
  for (const FormFile& file : form.Files()) {
    if (file.savedName.empty()) {
      LogFailed(server, connection, file.clientName, file.reason);
    } else {
      LogReceived(server, connection, file.savedName, file.size);
    }
  }
  // rest is returned only when the body was read whole; otherwise the result tells the caller not
  // to go on.
  if (whole) rest = reader.TakeRest();
  return {UploadAnswer(status, "", FormResultPage(form.Files(), folderAddress, trouble)), whole};
}

}  // namespace

// The default place is returned when the target lacks a leading "/" or a separator, or when its
// folder does not resolve, is not a folder, or lies outside the root. Example: "/docs/a.txt" gives
// folderTarget "/docs/" and name "a.txt"; "/docs", an existing folder, gives "/docs/" and an empty
// name.
UploadPlace PlaceOf(const Text& webRoot, const Text& target) {
  UploadPlace place;
  if (target.empty() || target[0] != '/') return place;
  // "/" is left as it is: decoding would make it the index page's target.
  const Text decoded = target == "/" ? target : UrlDecode(target, PlusSign::Plus);
  const std::size_t separator = LastSeparator(decoded);
  if (separator == Text::npos) return place;
  Text folderTarget = decoded.substr(0, separator + 1);
  Text name = decoded.substr(separator + 1);
  if (!name.empty()) {
    // A folder named without its trailing "/" is that folder.
    const std::optional<TargetPath> whole = LocalPathFor(webRoot, decoded);
    if (whole && LookUp(whole->path) == EntryKind::Folder) {
      folderTarget = decoded + "/";
      name.clear();
    }
  }
  std::optional<TargetPath> folder = LocalPathFor(webRoot, folderTarget);
  if (!folder) return place;
  // A trailing separator is dropped from path.rest, so LookUp and place.folder name the folder
  // itself.
  if (!folder->path.rest.empty() && folder->path.rest.back() == kPathSeparator) folder->path.rest.pop_back();
  switch (LookUp(folder->path)) {
    case EntryKind::Folder:
      break;
    case EntryKind::Denied:
      place.kind = UploadPlace::Kind::Denied;
      return place;
    default:
      return place;
  }
  // A denied folder is reported before the root check; any other folder outside the root is not
  // found.
  if (!IsWithinRoot(folder->path)) return place;
  place.kind = UploadPlace::Kind::Folder;
  place.folder = folder->path;
  place.folderTarget = folderTarget;
  place.name = name;
  return place;
}

// Example: prefix "/k", folder "/a b/" and saved "c.txt" give "/k/a%20b/c.txt". An empty savedName
// gives the folder's own address, and the prefix itself is never encoded.
Text SavedFileAddress(const Text& prefix, const Text& folderTarget, const Text& savedName) {
  Text folder = folderTarget;
  // A Windows target may separate with "\": the address says "/".
  if (TargetEncoding(folder) != NameEncoding::Ansi) {
    for (char& c : folder) {
      if (c == '\\') c = '/';
    }
  }
  return prefix + PercentEncoded(folder + savedName, MustEscapeInAddress);
}

// extraLines must end each line with CRLF. Content-Length counts the html bytes.
Answer UploadAnswer(const char* status, const Text& extraLines, const Text& html) {
  Answer answer;
  answer.header = Text("HTTP/1.1 ") + status + "\r\nServer: MorvexServer/1.0\r\nDate: " + HttpDate() +
                  "\r\nConnection: close\r\n" + extraLines + "Content-Length: " + std::to_string(html.size()) +
                  "\r\nContent-Type: text/html; charset=utf-8\r\nCache-control: private\r\n\r\n";
  answer.body.kind = AnswerBody::Kind::Text;
  answer.body.text = html;
  return answer;
}

// The name goes through LogName: only non-ASCII, strictly valid UTF-8 is converted to GBK, and
// other names are logged as they are.
void LogReceived(Server& server, TcpSocket& connection, const Text& name, std::int64_t size) {
  server.Window().AppendClientLog(Utf8ToGbk(kLogReceived) + ClientAddress(connection) + " " + LogName(name) + " " +
                                  Utf8ToGbk(ByteCount(size)) + "\r\n");
}

void LogFailed(Server& server, TcpSocket& connection, const Text& name, const Text& reason) {
  server.Window().AppendClientLog(Utf8ToGbk(kLogFailed) + ClientAddress(connection) + " " + LogName(name) + " " +
                                  Utf8ToGbk(reason) + "\r\n");
}

// Protocol requests are checked first, since they include POSTs that must not be taken for forms.
// A POST without a form boundary answers 415, and any method other than PUT or POST answers 405.
UploadResult AnswerUpload(Server& server, TcpSocket& connection, const HttpRequest& request, const Text& prefix,
                          Bytes& rest) {
  if (IsTusUploadRequest(request)) return AnswerTusUpload(server, connection, request, prefix, rest);
  switch (request.method) {
    case RequestMethod::Put:
      return AnswerPut(server, connection, request, prefix, rest);
    case RequestMethod::Post:
      if (!FormBoundary(request).empty()) return AnswerForm(server, connection, request, prefix, rest);
      return {StatusOnly("415 Unsupported Media Type", kReasonMalformed), false};
    default:
      return {MethodNotAllowedAnswer(server.Responses()), false};
  }
}

}  // namespace lumivo
