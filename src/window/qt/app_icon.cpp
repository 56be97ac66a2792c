#include "window/qt/app_icon.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace lumivo {
namespace {

constexpr int kRays = 8;

}  // namespace

// Drawn for its size, so that small images stay crisp.
QPixmap AppIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;

  // The tile: a rounded square shading from sky blue to deep blue.
  QLinearGradient sky(0, 0, 0, s);
  sky.setColorAt(0, QColor(0x3C, 0x9A, 0xF0));
  sky.setColorAt(1, QColor(0x14, 0x4A, 0xA8));
  QPainterPath tile;
  const qreal inset = s / 32;
  tile.addRoundedRect(QRectF(inset, inset, s - 2 * inset, s - 2 * inset), s * 0.2, s * 0.2);
  painter.fillPath(tile, sky);

  // The sun: a warm disc with rays, the light the server sends out.
  const QPointF centre(s / 2, s / 2);
  const qreal core = s * 0.19;
  QPen ray(QColor(0xFF, 0xE0, 0x66), qMax(1.0, s * 0.075), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(ray);
  for (int i = 0; i < kRays; ++i) {
    qreal angle = i * 2 * M_PI / kRays;
    QPointF direction(qCos(angle), qSin(angle));
    painter.drawLine(centre + direction * (core + s * 0.07), centre + direction * (s * 0.39));
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xFF, 0xD2, 0x3F));
  painter.drawEllipse(centre, core, core);
  painter.setBrush(QColor(0xFF, 0xF4, 0xC2));
  painter.drawEllipse(centre - QPointF(core * 0.3, core * 0.3), core * 0.35, core * 0.35);
  painter.end();
  return QPixmap::fromImage(image);
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : kIconSizes) icon.addPixmap(AppIconImage(size));
  return icon;
}

}  // namespace lumivo
