// Qt's own texts (the buttons of message boxes, the boxes' right-click menus, Qt's
// folder chooser) in Chinese like the rest of the window, whatever the desktop's language.
#pragma once

class QCoreApplication;

namespace lumivo {

// Installs Qt's zh_CN translations into app; false when Qt's translation files
// (Debian's qt6-translations-l10n) are not there, and Qt keeps its English.
bool UseChineseQtTexts(QCoreApplication& app);

}  // namespace lumivo
