// Where an installed Linux program looks for the skin library its package put in:
// PREFIX/lib/ARCH/lumivo for a program in PREFIX/bin or PREFIX/sbin, beside it elsewhere;
// and a program outside the system's folders keeps its library beside itself.
#include <gtest/gtest.h>

#include "base/file_sys.h"
#include "skin/skin.h"
#include "skin/skin_sys.h"

namespace lumivo {
namespace {

TEST(PackagedSkinLibrary, LiesInTheLibraryFolderOfTheProgramsPrefix) {
  struct Case {
    const char* program;
    const char* prefix;  // the library lies in kPackagedSkinFolder under it
  };
  const Case cases[] = {
      {"/usr/bin", "/usr/"},
      {"/usr/local/bin", "/usr/local/"},
      {"/usr/sbin", "/usr/"},
      {"/opt/lumivo/bin", "/opt/lumivo/"},
      {"/bin", "/"},
      {"/home/u/.local/bin", "/home/u/.local/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    EXPECT_EQ(PackagedSkinLibrary(c.program), Text(c.prefix) + kPackagedSkinFolder + "/SkinLib.so");
  }
}

TEST(PackagedSkinLibrary, LiesBesideAProgramOutsideABinFolder) {
  // Under the name the program itself would write, as an administrator may copy it there.
  for (const char* program : {"/opt/lumivo", "/usr/games/binary", "/usr/lib/lumivo"}) {
    SCOPED_TRACE(program);
    EXPECT_EQ(PackagedSkinLibrary(program), Text(program) + "/.SkinLib.so");
  }
}

TEST(PackagedSkinLibrary, IsNotUsedByAProgramOutsideTheSystemFolders) {
  // The tests run from their build folder: the library is written and found beside them.
  ASSERT_FALSE(ProgramIsInstalled());
  EXPECT_EQ(InstalledSkinLibrary(), "");
}

}  // namespace
}  // namespace lumivo
