// Pictures of the control window in every skin, drawn off screen: skin 9 at
// full size and a contact sheet of all 33 (scripts/skin_pictures.sh runs it).
// Usage: lumivo_skin_shot SKIN9.png SHEET.png
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

#include "base/gbk_convert.h"
#include "server/answer_request.h"
#include "server/server.h"
#include "skin/skin.h"
#include "skin/skin_sys.h"
#include "window/qt/control_window.h"

namespace {

using namespace lumivo;

// The contact sheet's layout: six pictures per row, 10-pixel gaps, a 20-pixel name under each, all
// at half size.
constexpr int kColumns = 6;
constexpr int kGap = 10;
constexpr int kLabelHeight = 20;
constexpr qreal kScale = 0.5;
constexpr int kSettleMs = 300;  // long enough for the log's delayed drawing

// The window in the skin now on the application, with a port, a site and three clients.
QImage DrawWindow() {
  // An address and a site folder for the window to show; the int callback does nothing.
  WindowSources sources{[](int) {}, [] { return Text("192.168.1.20"); }, [] { return Text("/srv/www"); }};
  QtControlWindow window(sources);
  Server server(window, AnswerRequest);
  window.Open(server);
  window.SetPortText("8080");
  window.ServingChanged(true);
  for (const char* port : {"51674", "51682", "51696"}) {
    window.AppendClientLog(Utf8ToGbk(std::string("客户来自:127.0.0.1:") + port + "\r\n"));
  }
  window.show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < kSettleMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QImage image = window.grab().toImage();
  window.hide();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumivo_skin_shot SKIN9.png SHEET.png\n");
    return 2;
  }
  // With no platform chosen the offscreen one is used, so the tool runs without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QTemporaryDir folder;
  // The skin library is put in a temporary folder that is removed when the tool exits; without it
  // nothing can be drawn.
  SkinEntry entry = LoadCarriedSkinLibrary(folder.path().toStdString());
  if (entry == nullptr) return 1;

  std::vector<QImage> pictures;
  std::vector<QString> names;
  for (int n = 1; n <= kSkinCount; ++n) {
    const Bytes package = SkinPackage(n);
    // Loads package n into the running application; any result other than 1 stops the tool before
    // any picture is saved.
    if (entry(package.data(), static_cast<int>(package.size()), "", 0, 0, 0) != 1) return 1;
    pictures.push_back(DrawWindow());
    // The label is the number and the name the loaded skin leaves in the application's skinName
    // property.
    names.push_back(QString::number(n) + "  " + app.property("skinName").toString());
  }
  // Skins are numbered from 1, so skin kWindowSkin sits at index kWindowSkin minus 1.
  if (!pictures[kWindowSkin - 1].save(QString::fromLocal8Bit(argv[1]))) return 1;

  const QSize cell = pictures[0].size() * kScale;
  // The ceiling of kSkinCount over six; 33 skins give 6 rows.
  const int rows = (kSkinCount + kColumns - 1) / kColumns;
  // A 400 by 300 window gives 200 by 150 cells, so the sheet is 10 + 6 × 210 = 1270 wide and 10 +
  // 6 × 180 = 1090 high.
  QImage sheet(kGap + kColumns * (cell.width() + kGap), kGap + rows * (cell.height() + kLabelHeight + kGap),
               QImage::Format_RGB32);
  sheet.fill(QColor(0x80, 0x86, 0x8a));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font(QStringLiteral("WenQuanYi Micro Hei"));
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (int i = 0; i < kSkinCount; ++i) {
    // Skin i goes to column i % 6 and row i / 6, so i = 7, which is skin 8, lands in column 1 of
    // row 1.
    const int x = kGap + (i % kColumns) * (cell.width() + kGap);
    const int y = kGap + (i / kColumns) * (cell.height() + kLabelHeight + kGap);
    painter.drawImage(QRect(QPoint(x, y), cell), pictures[static_cast<std::size_t>(i)]);
    painter.drawText(QRect(x, y + cell.height(), cell.width(), kLabelHeight), Qt::AlignCenter,
                     names[static_cast<std::size_t>(i)]);
  }
  painter.end();
  return sheet.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
