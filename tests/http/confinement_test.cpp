// No request target reaches anything outside the web root, however it is spelled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_sys.h"
#include "http/request.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

// The web root is <tree>/outer/site. Secrets lie in the folder above it, two folders
// above it, and in a sibling named like the root followed by "a.htm", which a target
// joined to the root without a separator ("a.htm") would name.
class ConfinementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Write("secret.txt", "secret two up");
    tree_.Write("outer/secret.txt", "secret beside");
    tree_.Write("outer/sitea.htm", "secret sibling");
    tree_.Write("outer/site/a.txt", "public");
    tree_.Write("outer/site/sub/inner.txt", "public inner");
    root_ = tree_.RootOf("outer/site");
  }

  TempTree tree_;
  Text root_;
};

// Turns the request for target into the result, reporting which target it was.
ResolvedTarget Resolve(const Text& target, const Text& root) {
  return ResolveTarget("GET " + target + " HTTP/1.1\r\nHost: h\r\n\r\n", root);
}

TEST_F(ConfinementTest, PlantedSecretsAreWhereANaiveJoinWouldReachThem) {
  // Without this the table below could pass for a tree that lacks the secrets.
  const char sep = kPathSeparator;
  for (const Text& rest : {Text() + sep + ".." + sep + "secret.txt", Text() + sep + ".." + sep + ".." + sep + "secret.txt",
                           Text("a.htm")}) {
    SCOPED_TRACE(rest);
    EXPECT_EQ(LookUp(LocalPath{root_, rest, NameEncoding::Bytes}), EntryKind::File);
  }
}

TEST_F(ConfinementTest, HostileTargetsFindNothing) {
  Text absolute = tree_.RootOf("outer/secret.txt");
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

TEST_F(ConfinementTest, OrdinaryNamesBesideHostileOnesStillResolve) {
  // The refusals above must not come from refusing everything.
  for (const Text& target : {Text("/a.txt"), Text("/sub/inner.txt"), Text("/sub%2Finner.txt"), Text("/%61.txt")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(Resolve(target, root_).kind, TargetKind::File);
  }
}

}  // namespace
}  // namespace lumivo
