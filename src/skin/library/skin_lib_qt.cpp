// The skin library for Linux (.SkinLib.so): SkinAttachRes unpacks a skin
// package and puts its look on the Qt application as a style sheet and a
// palette, so every widget, made before or after, is drawn in the skin.
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <string>
#include <vector>

#include "skin/format/skin_format.h"
#include "skin/format/skin_package.h"

namespace {

using lumivo::skin::Colour;
using lumivo::skin::ColourText;
using lumivo::skin::Skin;

// Thickness of both scroll bars in style-sheet pixels: the width of the vertical one and the
// height of the horizontal one.
constexpr int kScrollBarWidth = 14;

QColor Q(Colour c) { return QColor(c.r, c.g, c.b); }

// The style sheet's text for a colour, and for a top-to-bottom gradient of two.
std::string C(Colour c) { return ColourText(c); }
std::string Gradient(Colour top, Colour bottom) {
  return "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 " + C(top) + ", stop:1 " + C(bottom) + ")";
}

// The families of the font key, each quoted, in the order given.
std::string Families(const std::string& list) {
  std::string out;
  std::size_t start = 0;
  // The loop runs while start <= size, so the last piece is still read when the list ends in a
  // comma. For example, Segoe UI, Arial gives "Segoe UI", "Arial", and a trailing comma adds only
  // an empty piece.
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string family = list.substr(start, comma - start);
    while (!family.empty() && family.front() == ' ') family.erase(0, 1);
    while (!family.empty() && family.back() == ' ') family.pop_back();
    // Blank pieces, such as the one between two commas, are skipped. So is any family holding a
    // double quote, which would end its quoted name early in the sheet.
    if (!family.empty() && family.find('"') == std::string::npos) out += (out.empty() ? "\"" : ", \"") + family + "\"";
    start = comma + 1;
  }
  // With no family left, such as an empty font key, the sheet names the generic sans-serif family
  // instead.
  return out.empty() ? "sans-serif" : out;
}

// Builds the whole application style sheet as text, one rule per line; state rules such as :hover
// or :disabled list only the properties that differ from the base rule above them.
std::string StyleSheet(const Skin& s) {
  const std::string r = std::to_string(s.cornerRadius) + "px";
  const std::string bw = std::to_string(s.borderWidth) + "px";
  // Edit boxes and tool buttons round by at most 3px: a cornerRadius of 8 gives r 8px and smallR
  // 3px, while one of 2 gives 2px for both.
  const std::string smallR = std::to_string(s.cornerRadius < 3 ? s.cornerRadius : 3) + "px";
  std::string css;
  css += "QWidget { font-family: " + Families(s.font) + "; font-size: " + std::to_string(s.fontSize) +
         "pt; color: " + C(s.text) + "; }\n";
  css += "QMainWindow, QDialog { background: " + Gradient(s.window, s.windowGradient) + "; }\n";
  css += "QLabel { background: transparent; color: " + C(s.text) + "; }\n";
  css += "QLabel:disabled { color: " + C(s.textDisabled) + "; }\n";
  css += "QLineEdit, QPlainTextEdit, QTextEdit { background: " + C(s.box) + "; color: " + C(s.boxText) +
         "; border: " + bw + " solid " + C(s.boxBorder) + "; border-radius: " + smallR +
         "; selection-background-color: " + C(s.selection) + "; selection-color: " + C(s.selectionText) + "; }\n";
  css += "QLineEdit { padding: 0px 3px; }\n";
  css += "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: " + C(s.boxFocus) + "; }\n";
  css += "QLineEdit:disabled, QPlainTextEdit:disabled { color: " + C(s.textDisabled) + "; }\n";
  css += "QPushButton, QToolButton { background: " + Gradient(s.button, s.buttonGradient) + "; color: " +
         C(s.buttonText) + "; border: " + bw + " solid " + C(s.buttonBorder) + "; border-radius: " + r +
         "; padding: 1px 2px; }\n";
  // Tool buttons also match the rule above; this later rule, of equal weight, replaces only their
  // radius and padding.
  css += "QToolButton { border-radius: " + smallR + "; padding: 0px; }\n";
  // Hovered and focused buttons borrow the edit boxes' focus colour for their border.
  css += "QPushButton:hover, QToolButton:hover { background: " + C(s.buttonHover) + "; border-color: " +
         C(s.boxFocus) + "; }\n";
  css += "QPushButton:focus { border-color: " + C(s.boxFocus) + "; }\n";
  css += "QPushButton:pressed, QToolButton:pressed { background: " + C(s.buttonPressed) + "; }\n";
  css += "QPushButton:disabled, QToolButton:disabled { background: " + C(s.buttonDisabled) + "; color: " +
         C(s.buttonDisabledText) + "; border-color: " + C(s.groupBorder) + "; }\n";
  // margin-top leaves room above the frame for the title, which the next rule places in that
  // margin, 8px from the left.
  css += "QGroupBox { background: transparent; border: " + bw + " solid " + C(s.groupBorder) +
         "; border-radius: " + r + "; margin-top: 6px; color: " + C(s.groupText) + "; }\n";
  css += "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 3px; color: " + C(s.groupText) +
         "; }\n";
  css += "QScrollBar:vertical { background: " + C(s.scrollTrack) + "; width: " + std::to_string(kScrollBarWidth) +
         "px; margin: 0px; border: none; }\n";
  css += "QScrollBar:horizontal { background: " + C(s.scrollTrack) + "; height: " +
         std::to_string(kScrollBarWidth) + "px; margin: 0px; border: none; }\n";
  css += "QScrollBar::handle { background: " + C(s.scrollHandle) + "; border-radius: 4px; margin: 3px; }\n";
  css += "QScrollBar::handle:vertical { min-height: 20px; }\n";
  css += "QScrollBar::handle:horizontal { min-width: 20px; }\n";
  css += "QScrollBar::handle:hover { background: " + C(s.scrollHover) + "; }\n";
  // Zero-sized arrow buttons give the whole bar to the track and handle.
  css += "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }\n";
  // Without a page background, the bar's scrollTrack colour shows on both sides of the handle.
  css += "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n";
  // The menu bar carries the title colours: the window manager draws the real caption.
  css += "QMenuBar { background: " + Gradient(s.title, s.titleGradient) + "; color: " + C(s.titleText) +
         "; border-bottom: " + bw + " solid " + C(s.frame) + "; }\n";
  css += "QMenuBar::item { background: transparent; color: " + C(s.titleText) + "; padding: 2px 8px; }\n";
  css += "QMenuBar::item:selected, QMenuBar::item:pressed { background: " + C(s.menu) + "; color: " +
         C(s.menuText) + "; }\n";
  // Menus and tooltips share the menu colours and a 1px frame-coloured border, whatever
  // borderWidth says.
  css += "QMenu { background: " + C(s.menu) + "; color: " + C(s.menuText) + "; border: 1px solid " + C(s.frame) +
         "; padding: 2px; }\n";
  css += "QMenu::item { padding: 4px 18px; background: transparent; }\n";
  css += "QMenu::item:selected { background: " + C(s.menuSelection) + "; color: " + C(s.menuSelectionText) +
         "; }\n";
  css += "QToolTip { background: " + C(s.menu) + "; color: " + C(s.menuText) + "; border: 1px solid " +
         C(s.frame) + "; }\n";
  return css;
}

// Gives the palette roles the skin's colours, for the parts the style draws from the palette
// rather than from the sheet.
QPalette Palette(const Skin& s) {
  QPalette p;
  p.setColor(QPalette::Window, Q(s.window));
  p.setColor(QPalette::WindowText, Q(s.text));
  p.setColor(QPalette::Base, Q(s.box));
  p.setColor(QPalette::AlternateBase, Q(s.scrollTrack));
  p.setColor(QPalette::Text, Q(s.boxText));
  p.setColor(QPalette::PlaceholderText, Q(s.textDisabled));
  p.setColor(QPalette::Button, Q(s.button));
  p.setColor(QPalette::ButtonText, Q(s.buttonText));
  p.setColor(QPalette::Highlight, Q(s.selection));
  p.setColor(QPalette::HighlightedText, Q(s.selectionText));
  p.setColor(QPalette::ToolTipBase, Q(s.menu));
  p.setColor(QPalette::ToolTipText, Q(s.menuText));
  // Light is the button gradient's bottom colour made 30% lighter: a grey of 100,100,100 becomes
  // 130,130,130.
  p.setColor(QPalette::Light, Q(s.buttonGradient).lighter(130));
  p.setColor(QPalette::Mid, Q(s.groupBorder));
  p.setColor(QPalette::Dark, Q(s.buttonBorder));
  // setColor without a group sets every group, so these Disabled overrides must come after the
  // plain calls above or they would be overwritten.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, Q(s.textDisabled));
  }
  p.setColor(QPalette::Disabled, QPalette::Button, Q(s.buttonDisabled));
  return p;
}

}  // namespace

// Puts the skin in the package (bytes, length) on the application. The text and
// the three numbers are taken for the caller's form and not used. 1 when the
// look was put on; 0, with nothing changed, when there is no application on this
// thread or the package cannot be read.
extern "C" __attribute__((visibility("default"))) int SkinAttachRes(const void* bytes, int length,
                                                                   const char* /*text*/, int, int, int) {
  // qobject_cast gives null in a program without a QApplication, and the look is only changed from
  // the application's own thread.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr || QThread::currentThread() != app->thread()) return 0;
  if (bytes == nullptr || length <= 0) return 0;
  std::vector<std::uint8_t> unpacked;
  // The package is unpacked and parsed before anything is changed, so a bad one leaves the current
  // look as it was.
  if (!lumivo::skin::UnpackPackage(bytes, static_cast<std::size_t>(length), unpacked)) return 0;
  Skin skin;
  std::string error;
  if (!lumivo::skin::ParseSkin(reinterpret_cast<const char*>(unpacked.data()), unpacked.size(), skin, error)) {
    return 0;
  }
  // The palette is set after the style, since setting a style can bring in its own palette; when
  // Fusion cannot be made, the current style stays.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QApplication::setPalette(Palette(skin));
  // A sheet on the application reaches every widget, including those created later.
  app->setStyleSheet(QString::fromStdString(StyleSheet(skin)));
  app->setProperty("skinName", QString::fromStdString(skin.name));
  return 1;
}
