// QrWindow: the small window 二维码 that shows the address as a QR code for a phone's
// camera, with the address written under it and, when there is one, a note below.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>

#include "qr/qr_code.h"

namespace lumivo {

class QrWindow : public QDialog {
 public:
  QrWindow(QWidget* owner, const QString& caption);

  // Shows code with address under it and note (when not empty) on a line below, in
  // place of what it showed, and brings the window to the front.
  void ShowCode(const QrCode& code, const QString& address, const QString& note);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Draws the code at the screen's own pixels, every module the same whole number of them.
  void DrawPicture();

  QrCode Code_;
  QString Text_;  // the address, and the note on a line of its own
  QImage Picture_;
  QRect TextArea_;
};

}  // namespace lumivo
