// The web root an installed program offers first: the desktop's folder for sharing,
// read from the user's user-dirs.dirs as the desktop's own tools read it; and which
// folders count as an installed program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/file_sys.h"
#include "support/scoped_env.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

struct SharingCase {
  const char* what;
  const char* dirs;      // the user-dirs.dirs text; nullptr: no such file
  const char* folder;    // made under the home folder first; nullptr: none
  const char* expected;  // under the home folder, as the web-root box holds it: GBK ("" for the empty text)
};

TEST(SharingFolderTest, FollowsTheUserDirsFile) {
  const SharingCase cases[] = {
      {"the usual Public", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n", "Public",
       "/Public"},
      {"a trailing slash", "XDG_PUBLICSHARE_DIR=\"$HOME/Public/\"\n", "Public", "/Public"},
      {"a Chinese name", "XDG_PUBLICSHARE_DIR=\"$HOME/公共\"\n", "公共", "/\xB9\xAB\xB9\xB2"},
      // Korean, German: GB18030's four-byte forms for what GBK lacks.
      {"a Korean name", "XDG_PUBLICSHARE_DIR=\"$HOME/공유\"\n", "공유", "/\x82\x37\xE8\x30\x83\x33\x91\x39"},
      {"a German name", "XDG_PUBLICSHARE_DIR=\"$HOME/Öffentlich\"\n", "Öffentlich", "/\x81\x30\x89\x30" "ffentlich"},
      {"escaped quotes", "XDG_PUBLICSHARE_DIR=\"$HOME/a \\\"b\\\"\"\n", "a \"b\"", "/a \"b\""},
      {"the last line wins", "XDG_PUBLICSHARE_DIR=\"$HOME/old\"\nXDG_PUBLICSHARE_DIR=\"$HOME/new\"\n", "new",
       "/new"},
      {"the folder is missing", "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n", nullptr, ""},
      {"no file", nullptr, "Public", ""},
      {"not named in the file", "XDG_DOWNLOAD_DIR=\"$HOME/Public\"\n", "Public", ""},
      {"the home folder itself", "XDG_PUBLICSHARE_DIR=\"$HOME\"\n", nullptr, ""},
      {"the home folder by a dot", "XDG_PUBLICSHARE_DIR=\"$HOME/.\"\n", nullptr, ""},
      {"a relative path", "XDG_PUBLICSHARE_DIR=\"Public\"\n", "Public", ""},
      {"an unclosed quote", "XDG_PUBLICSHARE_DIR=\"$HOME/Public\n", "Public", ""},
  };
  for (const SharingCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree home;
    if (c.dirs) home.Write(".config/user-dirs.dirs", c.dirs);
    if (c.folder) home.MakeFolder(c.folder);
    ScopedEnv homeVariable("HOME", home.Root().c_str());
    ScopedEnv config("XDG_CONFIG_HOME", "");
    const std::string expected = *c.expected ? home.Root() + c.expected : std::string();
    EXPECT_EQ(SharingFolder(), expected);
  }
}

TEST(SharingFolderTest, ReadsTheConfigFolderAndAbsolutePaths) {
  TempTree home;
  TempTree elsewhere;
  elsewhere.MakeFolder("share");
  elsewhere.Write("config/user-dirs.dirs", "XDG_PUBLICSHARE_DIR=\"" + elsewhere.RootOf("share") + "\"\n");
  // A file in the usual place that the configured folder overrides.
  home.Write(".config/user-dirs.dirs", "XDG_PUBLICSHARE_DIR=\"$HOME/Public\"\n");
  home.MakeFolder("Public");
  ScopedEnv homeVariable("HOME", home.Root().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", elsewhere.RootOf("config").c_str());
  EXPECT_EQ(SharingFolder(), elsewhere.RootOf("share"));
}

TEST(DefaultWebRootTest, AProgramOutsideTheSystemFoldersOffersItsOwnFolder) {
  // The tests run from their build folder, a folder of their own like an unpacked program's.
  ASSERT_FALSE(ProgramIsInstalled());
  EXPECT_EQ(DefaultWebRoot(), ExecutableFolder());
}

TEST(SystemFolderTest, IsDecidedByThePlaceAlone) {
  struct Case {
    const char* folder;
    bool system;
  };
  const char* const home = "/home/u";
  const Case cases[] = {
      {"/usr/bin", true},
      {"/usr/local/bin", true},
      {"/usr/sbin", true},
      {"/usr/lib/lumivo", true},
      {"/bin", true},
      {"/sbin", true},
      {"/lib64", true},
      {"/opt/lumivo", true},
      {"/opt/lumivo/bin", true},
      {"/opt", true},
      {"/etc", true},
      {"/snap/lumivo/12/usr/bin", true},
      {"/", true},
      {"/home/u/.local/bin", true},
      // Folders of the user's, and names that only begin like a system tree.
      {"/home/u/site", false},
      {"/home/u/.localsite", false},
      {"/home/u", false},
      {"/home/other/.local/bin", false},
      {"/tmp/lumivo", false},
      {"/srv/www", false},
      {"/var/www/html", false},
      {"/media/u/DISC", false},
      {"/usrdata/site", false},
      {"/optical", false},
      {"/binaries", false},
      {"/home/u/usr/bin", false},
      {"/home/u/\xB9\xB2\xCF\xED/bin", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(IsSystemFolder(c.folder, home), c.system);
  }
  // Without a home folder, only the system's own trees count.
  EXPECT_FALSE(IsSystemFolder("/.local/bin", ""));
  EXPECT_FALSE(IsSystemFolder("/.local/bin", "/"));
  EXPECT_TRUE(IsSystemFolder("/usr/bin", ""));
}

}  // namespace
}  // namespace lumivo
