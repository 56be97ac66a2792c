#include "window/qt/qr_window.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "window/window_rules.h"

namespace lumivo {

namespace {

// Room around the address text.
constexpr int kTextMargin = 8;

constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere;

}  // namespace

QrWindow::QrWindow(QWidget* owner, const QString& caption) : QDialog(owner) {
  setWindowTitle(caption);
  setObjectName(QStringLiteral("qrWindow"));
  // A plain frame with a close box, no help button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(false);
}

void QrWindow::ShowCode(const QrCode& code, const QString& address, const QString& note) {
  Code_ = code;
  Text_ = note.isEmpty() ? address : address + QLatin1Char('\n') + note;
  // Esc and the close box only hide the window: it is shown again as it is asked for.
  show();
  DrawPicture();
  raise();
  activateWindow();
}

void QrWindow::DrawPicture() {
  const qreal ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
  const int modules = Code_.size + 2 * kQrQuietZone;
  const int module = QrModulePixels(modules);
  // Whole screen pixels a module, so that every module is drawn alike.
  const int screenModule = std::max(1, static_cast<int>(std::lround(module * ratio)));
  const int screenSide = modules * screenModule;
  Picture_ = QImage(screenSide, screenSide, QImage::Format_RGB32);
  Picture_.fill(Qt::white);
  for (int y = 0; y < Code_.size; ++y) {
    for (int x = 0; x < Code_.size; ++x) {
      if (!Code_.Dark(x, y)) continue;
      const int left = (x + kQrQuietZone) * screenModule, top = (y + kQrQuietZone) * screenModule;
      for (int dy = 0; dy < screenModule; ++dy) {
        auto* row = reinterpret_cast<QRgb*>(Picture_.scanLine(top + dy));
        std::fill(row + left, row + left + screenModule, qRgb(0, 0, 0));
      }
    }
  }
  Picture_.setDevicePixelRatio(ratio);

  const int side = static_cast<int>(std::ceil(screenSide / ratio));
  const QRect wrapped = QFontMetrics(font()).boundingRect(QRect(0, 0, side - 2 * kTextMargin, 0), kTextFlags, Text_);
  TextArea_ = QRect(kTextMargin, side + kTextMargin, side - 2 * kTextMargin, wrapped.height());
  setFixedSize(side, TextArea_.bottom() + 1 + kTextMargin);
  update();
}

void QrWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), Picture_);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(TextArea_, kTextFlags, Text_);
}

}  // namespace lumivo
