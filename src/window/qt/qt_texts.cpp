#include "window/qt/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumivo {

bool UseChineseQtTexts(QCoreApplication& app) {
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  // The translator lives as long as the application that uses it.
  auto* translator = new QTranslator(&app);
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  // Widgets that take their language from the locale (the folder chooser's dates and
  // sizes) follow the texts.
  QLocale::setDefault(chinese);
  return true;
}

}  // namespace lumivo
