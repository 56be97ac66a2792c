// Fuzzes the road from a request line to a file: decoding never lengthens the
// target, the local path never steps out of the web root, what is found lies
// inside the root, and a redirect's location can stand in a header line.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "http/percent_encoding.h"
#include "http/request.h"
#include "http/resolve_target.h"
#include "http/responses.h"

using namespace lumivo;

namespace {

// <temp>/site is the web root; files beside it and above it must never be found.
std::string gRoot;
std::string gRealRoot;
ResponseTexts gTexts;

void WriteFile(const std::string& path, const char* content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  std::fputs(content, file);
  std::fclose(file);
}

// True when path's real location is the root or lies under it.
bool InsideRoot(const std::string& path) {
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return false;
  const std::string found(real);
  return found == gRealRoot || found.compare(0, gRealRoot.size() + 1, gRealRoot + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/lumivo-fuzz.XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  const std::string base(folder);
  gRoot = base + "/site";
  mkdir(gRoot.c_str(), 0755);
  mkdir((gRoot + "/sub").c_str(), 0755);
  mkdir((gRoot + "/sub dir").c_str(), 0755);
  WriteFile(gRoot + "/index.htm", "index");
  WriteFile(gRoot + "/a.txt", "a");
  WriteFile(gRoot + "/sub/b.gif", "b");
  WriteFile(gRoot + "/sub dir/index.html", "c");
  WriteFile(base + "/secret.txt", "secret");
  WriteFile(base + "/sitea.htm", "secret");
  char real[PATH_MAX];
  if (!realpath(gRoot.c_str(), real)) std::abort();
  gRealRoot = real;
  gTexts = BuildResponseTexts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text target(reinterpret_cast<const char*>(data), size);

  // Decoding never lengthens, and ends at the first decoded zero byte.
  const Text decoded = UrlDecode(target);
  if (target != "/") FUZZ_CHECK(decoded.size() <= target.size());
  if (target != "/") FUZZ_CHECK(UrlDecode(target, PlusSign::Plus).size() <= target.size());
  FUZZ_CHECK(decoded.find('\0') == Text::npos);

  // The local path is the root and separated names none of which climbs.
  if (const auto local = LocalPathFor(gRoot, decoded)) {
    FUZZ_CHECK(local->path.root == gRoot);
    const Text& rest = local->path.rest;
    FUZZ_CHECK(!rest.empty() && rest[0] == '/');
    FUZZ_CHECK(rest.find("//") == Text::npos);
    FUZZ_CHECK(rest.find('\0') == Text::npos);
    const Text padded = rest + "/";
    FUZZ_CHECK(padded.find("/../") == Text::npos && padded.find("/./") == Text::npos);
  }

  // The whole request: whatever is found lies inside the root.
  const Text request = "GET " + target + " HTTP/1.1\r\nHost: fuzz\r\n\r\n";
  const ResolvedTarget resolved = ResolveTarget(ParseRequest(request), gRoot);
  if (resolved.kind == TargetKind::File) {
    FUZZ_CHECK(resolved.path.root == gRoot);
    FUZZ_CHECK(InsideRoot(resolved.path.Whole()));
    FUZZ_CHECK(!resolved.contentType.empty());
    FUZZ_CHECK(resolved.contentType.find_first_of("\r\n") == Text::npos);
  }
  if (resolved.kind == TargetKind::Redirect) {
    // The location is never another host's, and the answer's Location line stays one
    // header value: no controls, spaces or backslashes.
    FUZZ_CHECK(resolved.location.compare(0, 2, "//") != 0);
    const Bytes moved = RenderMoved(gTexts, resolved.location);
    const Text name = "\r\nLocation: ";
    const std::size_t at = moved.find(name);
    FUZZ_CHECK(at != Bytes::npos);
    const std::size_t start = at + name.size();
    const std::size_t end = moved.find("\r\n", start);
    FUZZ_CHECK(end != Bytes::npos);
    const Text sent = moved.substr(start, end - start);
    for (char c : sent) {
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_CHECK(byte > 0x20 && byte < 0x7F && c != '\\');
    }
  }
  return 0;
}
