// Writes the program's icon as one PNG per size into a freedesktop icon theme
// folder (SIZExSIZE/apps/lumivo.png under the folder given), for installing.
// Usage: icon_export FOLDER
#include <QDir>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <iterator>
#include <vector>

#include "window/qt/app_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  QGuiApplication app(argc, argv);
  const QString root = QString::fromLocal8Bit(argv[1]);
  // The window's sizes, and the 256 pixels software centres show a program with.
  std::vector<int> sizes(std::begin(lumivo::kIconSizes), std::end(lumivo::kIconSizes));
  sizes.push_back(256);
  for (int size : sizes) {
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
    if (!QDir().mkpath(folder) || !lumivo::AppIconImage(size).save(folder + QStringLiteral("/lumivo.png"), "PNG")) {
      std::fprintf(stderr, "cannot write the %dx%d icon under %s\n", size, size, argv[1]);
      return 1;
    }
  }
  return 0;
}
