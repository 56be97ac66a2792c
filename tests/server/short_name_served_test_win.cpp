// The real server on loopback under a file system that gives 8.3 short names: a
// short name fetches only what its long name may.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "base/part_file_name.h"
#include "server/file_server_fixture.h"

namespace lumivo {
namespace {

// The 8.3 short name the system gives the file at path, or empty when it has none.
Text ShortNameOf(const std::filesystem::path& path) {
  wchar_t buffer[MAX_PATH];
  const DWORD got = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  if (got == 0 || got >= MAX_PATH) return Text();
  const Text name = std::filesystem::path(std::wstring(buffer, got)).filename().string();
  return name == path.filename().string() ? Text() : name;
}

using ShortNameServedTest = FileServerTest;

TEST_F(ShortNameServedTest, AnUploadsPartFileIsMissingByItsShortNameToo) {
  const struct {
    Text name;
    const char* answer;  // how the answer to a GET by the short name starts
  } cases[] = {
      {NewPartFileName(), "HTTP/1.1 404"},
      {"holiday photos of 2026.jpeg", "HTTP/1.1 200 OK"},
  };
  int shortened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tree_.Write(c.name, "half an upload");
    const Text shortName = ShortNameOf(tree_.PathOf(c.name));
    if (shortName.empty()) continue;  // the file system keeps no short names
    ++shortened;
    for (const char* method : {"GET", "HEAD"}) {
      const Bytes answer = Fetch(Text(method) + " /" + shortName + " HTTP/1.1\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << method << " /" << shortName << "\n" << answer;
    }
  }
  if (shortened == 0) GTEST_SKIP() << "this file system gives no short names";
}

}  // namespace
}  // namespace lumivo
