// Client file names made safe to save and serve, alike on both systems.
#include <gtest/gtest.h>

#include "http/resolve_target.h"
#include "upload/upload_name.h"

namespace lumivo {
namespace {

TEST(UploadNameTest, HostileNamesBecomeSafeOnes) {
  const Text longStem(300, 'a');
  // 100 three-byte characters: a cut must fall between two of them.
  Text longChinese;
  for (int i = 0; i < 100; ++i) longChinese += "\xE4\xB8\xAD";
  struct Case {
    Text client;
    Text saved;
  };
  const Case cases[] = {
      {"photo.jpg", "photo.jpg"},
      {"IMG 0001 (2).HEIC", "IMG 0001 (2).HEIC"},
      {"\xE4\xB8\xAD\xE6\x96\x87.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt"},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\windows\\win.ini", "win.ini"},
      {"C:\\Users\\me\\Desktop\\a.txt", "a.txt"},
      {"/abs/path/", "upload"},
      {"", "upload"},
      {".", "upload"},
      {"..", "upload"},
      {"...", "upload"},
      {".bashrc", "bashrc"},
      {".lumivo-part-0011223344556677", "lumivo-part-0011223344556677"},
      {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
      {"tab\there\nnew\x7F.txt", "tab_here_new_.txt"},
      {"trailing. . ", "trailing"},
      {"  spaced.txt", "spaced.txt"},
      {"CON", "_CON"},
      {"con.txt", "_con.txt"},
      {"Nul.tar.gz", "_Nul.tar.gz"},
      {"COM1.log", "_COM1.log"},
      {"lpt9", "_lpt9"},
      {"COM\xC2\xB9.txt", "_COM\xC2\xB9.txt"},
      {"CONSOLE.txt", "CONSOLE.txt"},
      {"COM10.txt", "COM10.txt"},
      {longStem + ".jpeg", Text(250, 'a') + ".jpeg"},
      {longChinese + ".txt", longChinese.substr(0, 249) + ".txt"},
  };
  for (const Case& c : cases) {
    const Text saved = SafeUploadName(c.client);
    EXPECT_EQ(saved, c.saved) << c.client;
    EXPECT_LE(saved.size(), kLongestUploadName) << c.client;
    EXPECT_TRUE(IsServableName(saved)) << c.client;
    EXPECT_FALSE(IsPartFileName(saved)) << c.client;
    const std::optional<TargetPath> path = LocalPathFor("/root", "/" + saved);
    EXPECT_TRUE(path) << c.client;
  }
}

TEST(UploadNameTest, NumberedNamesKeepTheExtensionAndTheLimit) {
  struct Case {
    Text name;
    int n;
    Text numbered;
  };
  const Text full = Text(250, 'b') + ".jpeg";
  const Case cases[] = {
      {"a.txt", 0, "a.txt"},
      {"a.txt", 1, "a (1).txt"},
      {"a.tar.gz", 2, "a.tar (2).gz"},
      {"README", 12, "README (12)"},
      {full, 3, Text(246, 'b') + " (3).jpeg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberedName(c.name, c.n), c.numbered) << c.name << " " << c.n;
    EXPECT_LE(NumberedName(c.name, c.n).size(), kLongestUploadName);
  }
}

TEST(UploadNameTest, PartFileNamesAreNeverServed) {
  const Text part = NewPartFileName();
  EXPECT_TRUE(IsPartFileName(part));
  EXPECT_NE(part, NewPartFileName());
  for (const Text& name : {part, Text(".LUMIVO-PART-x")}) {
    EXPECT_FALSE(IsServableName(name)) << name;
    EXPECT_FALSE(LocalPathFor("/root", "/sub/" + name)) << name;
  }
}

}  // namespace
}  // namespace lumivo
