// No request target reaches anything outside the web root, however it is spelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_sys.h"
#include "http/resolve_target.h"
#include "http/responses.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// The web root is <tree>/<outer>/site. Secrets lie in the folder above it, two folders
// above it, and in a sibling named like the root followed by "a.htm", which a target
// joined to the root without a separator ("a.htm") would name. The outer folder's name
// is plain, or has characters GBK lacks, which the root's text holds in four-byte forms.
class ConfinementTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    outer_ = GetParam();
    tree_.Write("secret.txt", "secret two up");
    tree_.Write(outer_ + "/secret.txt", "secret beside");
    tree_.Write(outer_ + "/sitea.htm", "secret sibling");
    tree_.Write(outer_ + "/site/a.txt", "public");
    tree_.Write(outer_ + "/site/sub/inner.txt", "public inner");
    root_ = TextOf(outer_ + "/site");
  }

  // The engine's text of a path in the tree (relative, UTF-8).
  Text TextOf(const std::string& relative) const { return GbkFolderName(tree_.PathOf(relative).native()); }

  TempTree tree_;
  std::string outer_;
  Text root_;
};

INSTANTIATE_TEST_SUITE_P(Roots, ConfinementTest,
                         ::testing::Values("outer", "\xC3\x96" "ffentlich Bj\xC3\xB6rn \xED\x95\x9C\xEA\xB5\xAD \xF0\x9F\x98\x80"));

// Turns the request for target into the result, reporting which target it was.
ResolvedTarget Resolve(const Text& target, const Text& root) {
  return ResolveTarget(ParseRequest("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n"), root);
}

TEST_P(ConfinementTest, PlantedSecretsAreWhereANaiveJoinWouldReachThem) {
  // Without this the table below could pass for a tree that lacks the secrets.
  ASSERT_FALSE(root_.empty());
  const char sep = kPathSeparator;
  for (const Text& rest : {Text() + sep + ".." + sep + "secret.txt", Text() + sep + ".." + sep + ".." + sep + "secret.txt",
                           Text("a.htm")}) {
    SCOPED_TRACE(rest);
    EXPECT_EQ(LookUp(LocalPath{root_, rest, NameEncoding::Bytes}), EntryKind::File);
  }
}

TEST_P(ConfinementTest, HostileTargetsFindNothing) {
  Text absolute = TextOf(outer_ + "/secret.txt");
  Text absoluteSlashes = absolute;
  for (char& c : absoluteSlashes) {
    if (c == '\\') c = '/';
  }
  const std::vector<Text> targets = {
      "/../secret.txt",
      "/../../secret.txt",
      "/..%2Fsecret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/%2e%2E%2fsecret.txt",
      "/.%2e/secret.txt",
      "/%2e./secret.txt",
      "/.%2E/.%2E/secret.txt",
      "/..%2f..%2fsecret.txt",
      "/%2F%2E%2E%2Fsecret.txt",
      "/sub/../../secret.txt",
      "/sub/%2e%2e/%2e%2e/secret.txt",
      "/sub/..%2F..%2Fsecret.txt",
      "/..\\secret.txt",
      "/..%5Csecret.txt",
      "/..%5csecret.txt",
      "/%2e%2e%5c%2e%2e%5csecret.txt",
      "/sub\\..\\..\\secret.txt",
      "\\..\\secret.txt",
      "../secret.txt",
      "%2E%2E/secret.txt",
      "a.htm",
      "%61.htm",
      "/..",
      "/../",
      "/...",
      "/.../secret.txt",
      "/..%20/secret.txt",
      "/.. /secret.txt",
      "/..%00/secret.txt",
      "/..%09/secret.txt",
      "/..?/secret.txt",
      "/..#/secret.txt",
      "/..;/secret.txt",
      "//../secret.txt",
      "/%C0%AE%C0%AE/secret.txt",
      "/%C0%AE%C0%AE%C0%AFsecret.txt",
      "/%E0%80%AE%E0%80%AE/secret.txt",
      "/..%C0%AFsecret.txt",
      "/%EF%BC%8E%EF%BC%8E/secret.txt",  // full-width dots in UTF-8
      "/%A3%AE%A3%AE/secret.txt",        // full-width dots in GBK
      "/..%EF%BC%8Fsecret.txt",          // full-width slash
      "/%252e%252e/secret.txt",          // decoded once only
      "/%u002e%u002e/secret.txt",
      "/" + absoluteSlashes,
      absolute,
      absoluteSlashes,
      "/C:/secret.txt",
      "/c:secret.txt",
      "/a.txt::$DATA",
      "/a.txt:stream",
      "/CON",
      "/con.txt",
      "/NUL",
      "/sub/nul.htm",
      "/AUX",
      "/PRN.log",
      "/COM1",
      "/com9.txt",
      "/LPT1",
      "/lpt9.js",
      "/CONIN$",
      "/a.txt.",
      "/a.txt%20",
      "/a.txt...",
      "/" + std::string(6000, 'a'),
      "/" + std::string(6000, '/') + "../secret.txt",
      [] {
        std::string deep = "/";
        for (int i = 0; i < 1500; ++i) deep += "../";
        return deep + "secret.txt";
      }(),
  };
  for (const Text& target : targets) {
    SCOPED_TRACE(target.substr(0, 80));
    const ResolvedTarget result = Resolve(target, root_);
    EXPECT_EQ(result.kind, TargetKind::NotFound);
  }
}

TEST_P(ConfinementTest, OrdinaryNamesBesideHostileOnesStillResolve) {
  // The refusals above must not come from refusing everything.
  for (const Text& target : {Text("/a.txt"), Text("/sub/inner.txt"), Text("/sub%2Finner.txt"), Text("/%61.txt")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Resolve(target, root_).kind, TargetKind::File);
  }
}

}  // namespace
}  // namespace lumivo

namespace lumivo {
namespace {

// The value of the Location line of a rendered answer; empty when it has none.
Text LocationOf(const Bytes& answer) {
  const Text name = "\r\nLocation: ";
  const std::size_t at = answer.find(name);
  if (at == Bytes::npos) return Text();
  const std::size_t start = at + name.size();
  return answer.substr(start, answer.find("\r\n", start) - start);
}

// Thousands of targets put together from the pieces that escape roots on some
// system, with a fixed seed so that a failure repeats: what is found is always one
// of the public files, and a redirect stays a plain path inside the site.
TEST_P(ConfinementTest, RandomHostileTargetsOnlyEverReachPublicFiles) {
  const std::vector<Text> pieces = {
      "/", "\\", "//", "..", ".", "...", "%2e", "%2E", "%2f", "%2F", "%5c", "%5C", "%252e", "sub", "a.txt",
      "secret.txt", "inner.txt", "a.htm", "site", "outer", "sitea.htm", "%00", "+", " ", "%20", ":", "::$DATA",
      "CON", "nul", "\x95\x5c", "\x81\x5c", "\xA3\xAE", "%C0%AE", "%C0%AF", "?", "*", "%2A", "%3F", "a", "%",
      "%4", "%G", ";", "#", "\t", "%0d%0a",
      // Four-byte forms, whole, cut and escaped, and a lead byte with a digit before "/", "." or "\".
      "\x81\x30\x89\x30", "\x94\x39\xFC\x36", "\x81\x30", "\x81", "%81%30%89%30", "\x81\x30\x2F", "\x90\x30.",
      "\x81\x30\\",
  };
  constexpr int kTargets = 20000;
  std::uint32_t state = 20261212;  // a fixed seed: the same targets every run
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const ResponseTexts texts = BuildResponseTexts();
  int found = 0, redirected = 0;
  for (int n = 0; n < kTargets; ++n) {
    Text target = next() % 4 == 0 ? "" : "/";
    const int count = 1 + static_cast<int>(next() % 8);
    for (int i = 0; i < count; ++i) target += pieces[next() % pieces.size()];
    const ResolvedTarget result = Resolve(target, root_);
    if (result.kind == TargetKind::File) {
      ++found;
      // No pattern is looked up, so whatever is found opens.
      ReadOnlyFile file;
      ASSERT_TRUE(file.Open(result.path)) << target;
      const Bytes content = file.Read(100);
      ASSERT_TRUE(content == "public" || content == "public inner") << target << " reached " << content;
      ASSERT_EQ(result.path.root, root_) << target;
    } else if (result.kind == TargetKind::Redirect) {
      ++redirected;
      const Text location = LocationOf(RenderMoved(texts, result.location));
      for (char c : location) {
        ASSERT_TRUE(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '\\')
            << target << " -> " << location;
      }
      ASSERT_NE(location.compare(0, 2, "//"), 0) << target;
    }
  }
  // The pieces do reach files and folders, so the checks above were exercised.
  EXPECT_GT(found, 0);
  EXPECT_GT(redirected, 0);
  RecordProperty("found", found);
  RecordProperty("redirected", redirected);
}

}  // namespace
}  // namespace lumivo
