// QrWindow: the small window 二维码 that shows the address as a QR code for a phone's
// camera, with the address written under it.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "window/qr_code.h"

namespace lumivo {

class QrWindow : public QDialog {
 public:
  QrWindow(QWidget* owner, const QString& caption);

  // Shows code with address under it, in place of what it showed, and brings the
  // window to the front.
  void ShowCode(const QrCode& code, const QString& address);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Draws the code at the screen's own pixels, every module the same whole number of them.
  void DrawPicture();

  QrCode Code_;
  QString Address_;
  QImage Picture_;
  QRect TextArea_;
};

}  // namespace lumivo
