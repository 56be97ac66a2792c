// The Qt control window in its skin at the display scale in QT_SCALE_FACTOR (the
// test runs at 1, 1.5 and 2): it is drawn that much larger, every control stays
// whole, inside the window and apart from the others, and every text fits the area
// its control draws it in.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include <cstdlib>

#include "skin/skin.h"
#include "support/temp_tree_fixture.h"
#include "window/qt/window_fixture.h"
#include "window/window_texts.h"

namespace lumivo {
namespace {

using ScaledWindowTest = WindowFixture;

TEST_F(ScaledWindowTest, TheWindowInItsSkinShowsEverythingAtTheScale) {
  TempTree folder;
  attachSkin = [&folder](int skin) { AttachSkinIn(folder.Root(), skin); };
  Open("192.168.1.20", "/srv/www");
  ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "the skin did not load";
  // A five-digit port and the URL it gives: the longest texts of the one-line boxes.
  auto* port = Control<QLineEdit>(kPortBoxName);
  port->setText(QStringLiteral("18211"));
  ASSERT_EQ(Control<QLineEdit>(kUrlBoxName)->text(), QStringLiteral("http://192.168.1.20:18211/"));

  const char* scale = std::getenv("QT_SCALE_FACTOR");
  const double factor = scale ? std::atof(scale) : 1.0;
  EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), factor);
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_EQ(window->windowHandle()->devicePixelRatio(), factor);

  // The scale applies to the whole window: each control stays whole, in view and apart.
  ExpectControlsApartAndInside();
  for (const ControlPlace& place : kControls) {
    SCOPED_TRACE(GbkToUtf8(place.name));
    QWidget* control = Control<QWidget>(place.name);
    ASSERT_NE(control, nullptr);

    if (auto* label = qobject_cast<QLabel*>(control)) {
      const QSize text = label->fontMetrics().size(Qt::TextSingleLine, label->text());
      EXPECT_LE(text.width(), label->contentsRect().width());
      EXPECT_LE(text.height(), label->contentsRect().height());
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
      EXPECT_LE(text.width(), area.width());
      EXPECT_LE(text.height(), area.height());
    }
    if (auto* box = qobject_cast<QLineEdit*>(control); box && !box->text().isEmpty()) {
      auto caret = [box] { return box->inputMethodQuery(Qt::ImCursorRectangle).toRect(); };
      // A text wider than the box scrolls when the caret goes to its end: the caret
      // then moves by less than the text's width.
      box->setCursorPosition(0);
      const int start = caret().center().x();
      box->setCursorPosition(static_cast<int>(box->text().size()));
      const int end = caret().center().x();
      EXPECT_NEAR(end - start, box->fontMetrics().horizontalAdvance(box->text()), 1) << box->text().toStdString();
      EXPECT_LE(caret().right(), box->width());
      EXPECT_LE(box->fontMetrics().height(), box->height());
    }
  }
}

}  // namespace
}  // namespace lumivo
