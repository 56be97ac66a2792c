// The Linux skin library on a real application: AttachSkin writes and loads it
// and skin 9 goes on the widgets; each of the 33 skins draws boxes and buttons
// in its own colours; a broken package or a foreign library changes nothing.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "skin/format/skin_format.h"
#include "skin/format/skin_package.h"
#include "skin/skin.h"
#include "skin/skin_sys.h"
#include "support/temp_tree_fixture.h"

namespace lumivo {
namespace {

skin::Skin SkinOf(int number) {
  const Bytes package = SkinPackage(number);
  std::vector<std::uint8_t> text;
  EXPECT_TRUE(skin::UnpackPackage(package.data(), package.size(), text));
  skin::Skin s;
  std::string error;
  EXPECT_TRUE(skin::ParseSkin(reinterpret_cast<const char*>(text.data()), text.size(), s, error)) << error;
  return s;
}

QColor Q(skin::Colour c) { return QColor(c.r, c.g, c.b); }

// The colour a widget of this kind shows a few pixels inside its left edge, drawn off screen.
template <typename W>
QColor InsideColour(bool enabled) {
  QMainWindow window;
  auto* widget = new W(&window);
  window.setCentralWidget(widget);
  widget->setEnabled(enabled);
  window.resize(160, 60);
  const QImage image = widget->grab().toImage();
  return image.pixelColor(6, image.height() / 2);
}

// Restores the application's look after each test.
class SkinLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    styleName_ = QApplication::style()->name();
    palette_ = QApplication::palette();
  }
  void TearDown() override {
    qApp->setStyleSheet(QString());
    QApplication::setStyle(styleName_);
    QApplication::setPalette(palette_);
    qApp->setProperty("skinName", QVariant());
  }
  QString styleName_;
  QPalette palette_;
};

TEST_F(SkinLibraryTest, AttachSkinWritesTheLibraryAndPutsSkinNineOnTheWidgets) {
  TempTree folder;
  const QColor before = InsideColour<QPushButton>(false);
  AttachSkinIn(folder.Root(), kWindowSkin);
  const skin::Skin nine = SkinOf(kWindowSkin);
  EXPECT_EQ(qApp->property("skinName").toString().toStdString(), nine.name);
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), Q(nine.window));
  // A widget made after the call is drawn in the skin.
  EXPECT_EQ(InsideColour<QPushButton>(false), Q(nine.buttonDisabled));
  EXPECT_NE(before, Q(nine.buttonDisabled));
}

TEST_F(SkinLibraryTest, EverySkinDrawsBoxesAndButtonsInItsOwnColours) {
  TempTree folder;
  SkinEntry entry = LoadCarriedSkinLibrary(folder.Root());
  ASSERT_NE(entry, nullptr);
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE("skin " + std::to_string(n));
    const Bytes package = SkinPackage(n);
    ASSERT_EQ(entry(package.data(), static_cast<int>(package.size()), "", 0, 0, 0), 1);
    const skin::Skin s = SkinOf(n);
    EXPECT_EQ(qApp->property("skinName").toString().toStdString(), s.name);
    EXPECT_EQ(InsideColour<QLineEdit>(true), Q(s.box));
    EXPECT_EQ(InsideColour<QPushButton>(false), Q(s.buttonDisabled));
  }
}

TEST_F(SkinLibraryTest, ABrokenPackageChangesNothing) {
  TempTree folder;
  SkinEntry entry = LoadCarriedSkinLibrary(folder.Root());
  ASSERT_NE(entry, nullptr);
  const Bytes three = SkinPackage(3);
  ASSERT_EQ(entry(three.data(), static_cast<int>(three.size()), "", 0, 0, 0), 1);
  const QString sheet = qApp->styleSheet();
  const QColor box = InsideColour<QLineEdit>(true);

  Bytes cut = SkinPackage(kWindowSkin);
  cut.resize(cut.size() - 20);
  Bytes flipped = SkinPackage(kWindowSkin);
  flipped[30] = static_cast<char>(flipped[30] ^ 0x55);
  const std::vector<Bytes> broken = {cut, flipped, Bytes(".SKN\0\3", 6), Bytes("plain text")};
  for (const Bytes& b : broken) {
    EXPECT_EQ(entry(b.data(), static_cast<int>(b.size()), "", 0, 0, 0), 0);
    EXPECT_EQ(qApp->styleSheet(), sheet);
    EXPECT_EQ(InsideColour<QLineEdit>(true), box);
  }
  EXPECT_EQ(entry(nullptr, 0, "", 0, 0, 0), 0);
  EXPECT_EQ(qApp->styleSheet(), sheet);
}

TEST_F(SkinLibraryTest, AForeignLibraryOrAFolderOfItsNameIsReportedOnceAndChangesNothing) {
  TempTree folder;
  folder.Write(kSkinLibraryName, "not a library\n");
  TempTree withFolder;
  withFolder.MakeFolder(kSkinLibraryName);
  for (const TempTree* tree : {&folder, &withFolder}) {
    const Text path = SkinLibraryPath(tree->Root());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSkinEntry(path), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find("SkinAttachRes"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
}

}  // namespace
}  // namespace lumivo
