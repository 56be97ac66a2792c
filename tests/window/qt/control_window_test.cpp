// The control window as a person meets it, drawn off screen and bound to a real
// server listening on loopback.
#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/file_sys.h"
#include "qr/qr_code.h"
#include "skin/skin.h"
#include "window/qt/window_fixture.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {
namespace {

// 服务器正在工作,确定要退出?
const char kConfirmExitUtf8[] = "服务器正在工作,确定要退出?";

using ControlWindowTest = WindowFixture;

TEST_F(ControlWindowTest, EveryControlIsWholeApartAndHasItsNameAndText) {
  Open();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("LumivoV3.2"));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(skinAttached, kWindowSkin);

  QWidget* group = Control<QGroupBox>(kGroupBoxName);
  ASSERT_NE(group, nullptr);
  for (const ControlPlace& place : kControls) {
    SCOPED_TRACE(GbkToUtf8(place.name));
    QWidget* control = Control<QWidget>(place.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->isVisibleTo(window.operator->()), place.shown);
    EXPECT_EQ(control->parentWidget() == group, place.container == Container::GroupBox);
    if (auto* label = qobject_cast<QLabel*>(control)) {
      EXPECT_EQ(label->text(), Utf(place.text));
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      EXPECT_EQ(button->text(), Utf(place.text));
    }
  }
  // The client log lies exactly over the hidden request log.
  QWidget* requestLog = Control<QWidget>(kRequestLogName);
  QWidget* clientLog = Control<QWidget>(kClientLogName);
  EXPECT_EQ(requestLog->mapTo(window->centralWidget(), QPoint(0, 0)), clientLog->pos());

  // The arrows stand against the port box's right edge, as high as the box.
  auto* port = Control<QLineEdit>(kPortBoxName);
  QWidget* arrows = window->findChild<QWidget*>(QStringLiteral("portArrows"));
  ASSERT_NE(arrows, nullptr);
  EXPECT_EQ(arrows->geometry(), QRect(port->geometry().right() + 1, port->y(), kArrowsWidth, port->height()));
  EXPECT_EQ(port->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  ExpectControlsApartAndInside();
}

TEST_F(ControlWindowTest, OpensCentredWithTheFocusInThePortBoxAndKeysFollowTheTabOrder) {
  Open();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(window->pos(), QPoint((screen.width() - kWindowWidth) / 2, (screen.height() - kWindowHeight) / 2));
  auto* port = Control<QLineEdit>(kPortBoxName);
  EXPECT_EQ(window->focusWidget(), port);

  // Tab walks the boxes and buttons in their order and comes back round.
  std::vector<QString> walked;
  QWidget* at = port;
  for (size_t i = 0; i < std::size(kTabOrder); ++i) {
    walked.push_back(at->objectName());
    do {
      at = at->nextInFocusChain();
    } while (!(at->focusPolicy() & Qt::TabFocus) || !at->isVisibleTo(window.operator->()) || !at->isEnabled());
  }
  std::vector<QString> expected;
  for (const char* name : kTabOrder) expected.push_back(Utf(name));
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(at, port);
}

TEST_F(ControlWindowTest, CreationFillsTheWebRootUrlAndTrayIcon) {
  Open("10.0.0.5", "/srv/\xCD\xF8\xD5\xBE");  // /srv/网站
  EXPECT_EQ(Control<QLineEdit>(kWebRootBoxName)->text(), QStringLiteral("/srv/网站"));
  EXPECT_EQ(Gbk(Control<QLineEdit>(kPortBoxName)->text()), "80");
  EXPECT_EQ(window->UrlText(), "http://10.0.0.5/");
  ASSERT_NE(window->TrayIcon(), nullptr);
  EXPECT_EQ(window->TrayIcon()->toolTip(), QStringLiteral("LumivoV3.2"));
  // One image per icon size, for the window and the tray alike.
  const QList<QSize> sizes = window->windowIcon().availableSizes();
  for (int size : {16, 24, 32, 48, 64, 72, 96, 128}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
  EXPECT_EQ(window->TrayIcon()->icon().availableSizes(), sizes);
}

struct UrlCase {
  const char* portText;  // as typed, UTF-8
  const char* url;       // with the address 192.168.1.20
};

const UrlCase kUrlCases[] = {
    {"8080", "http://192.168.1.20:8080/"}, {"80", "http://192.168.1.20/"},
    {"0", "http://192.168.1.20/"},         {"-5", "http://192.168.1.20/"},
    {"abc", "http://192.168.1.20/"},       {"40000", "http://192.168.1.20:40000/"},
    {"65616", "http://192.168.1.20/"},     {"", "http://192.168.1.20/"},
    {"70000", "http://192.168.1.20/"},     {"８０８０", "http://192.168.1.20:8080/"},
    {"81.9", "http://192.168.1.20:81/"},   {"　81 ", "http://192.168.1.20:81/"},
};

TEST_F(ControlWindowTest, EveryChangeOfThePortTextRebuildsTheUrlWithAFreshAddress) {
  Open();
  auto* port = Control<QLineEdit>(kPortBoxName);
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.portText);
    port->setText(QStringLiteral("1"));
    const int askedBefore = addressAsked;
    port->setText(QString::fromUtf8(c.portText));
    EXPECT_EQ(GbkToUtf8(window->UrlText()), c.url);
    EXPECT_EQ(addressAsked, askedBefore + 1);
  }

  // Typing rebuilds it at each character, and a changed address shows at once.
  port->clear();
  address = "";
  QTest::keyClicks(port, "8080");
  EXPECT_EQ(window->UrlText(), "http://127.0.0.1:8080/");  // no network: this computer's own
  address = "0.0.0.0";
  QTest::keyClick(port, Qt::Key_Backspace);
  EXPECT_EQ(window->UrlText(), "http://0.0.0.0:808/");

  // The engine writing the text the box already holds refreshes the URL all the same.
  address = "10.1.1.1";
  window->SetPortText("808");
  EXPECT_EQ(window->UrlText(), "http://10.1.1.1:808/");
}

TEST_F(ControlWindowTest, FullWidthDigitsReachTheEngineAsGbk) {
  Open();
  auto* port = Control<QLineEdit>(kPortBoxName);
  port->clear();
  // An input method commits text past the typing filter, as pasting does.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("８０８０"));
  QApplication::sendEvent(port, &commit);
  EXPECT_EQ(window->PortText(), "\xA3\xB8\xA3\xB0\xA3\xB8\xA3\xB0");
  EXPECT_EQ(window->UrlText(), "http://192.168.1.20:8080/");
}

TEST_F(ControlWindowTest, TypingKeepsDigitsAndMinusButPastingIsNotFiltered) {
  Open();
  auto* port = Control<QLineEdit>(kPortBoxName);
  port->clear();
  QTest::keyClicks(port, "8a0-b.+ 1");
  EXPECT_EQ(port->text(), QStringLiteral("80-1"));
  QTest::keyClick(port, Qt::Key_Backspace);
  QTest::keyClick(port, Qt::Key_Left);
  QTest::keyClick(port, Qt::Key_Delete);
  EXPECT_EQ(port->text(), QStringLiteral("80"));
  const QUrl unchanged(Utf(window->UrlText()));

  QApplication::clipboard()->setText(QStringLiteral("x9"));
  QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(port->text(), QStringLiteral("80x9"));
  EXPECT_EQ(window->UrlText(), "http://192.168.1.20/");  // 80 read, the rest ignored
  EXPECT_EQ(QUrl(Utf(window->UrlText())), unchanged);
}

struct ArrowCase {
  const char* before;
  bool up;
  const char* after;
  const char* url;
};

const ArrowCase kArrowCases[] = {
    {"80", true, "81", "http://192.168.1.20:81/"},
    {"81", false, "80", "http://192.168.1.20/"},
    {"10000", true, "0", "http://192.168.1.20/"},
    {"0", false, "10000", "http://192.168.1.20:10000/"},
    {"40000", false, "10000", "http://192.168.1.20:10000/"},
    {"abc", true, "1", "http://192.168.1.20:1/"},
};

TEST_F(ControlWindowTest, ArrowsCountWrapSelectAndRefreshTheUrl) {
  Open();
  auto* port = Control<QLineEdit>(kPortBoxName);
  auto* up = window->findChild<QToolButton*>(QStringLiteral("upArrow"));
  auto* down = window->findChild<QToolButton*>(QStringLiteral("downArrow"));
  ASSERT_TRUE(up && down);
  for (const ArrowCase& c : kArrowCases) {
    SCOPED_TRACE(std::string(c.up ? "up on " : "down on ") + c.before);
    port->setText(QString::fromUtf8(c.before));
    Control<QPushButton>(kStopButtonName)->setFocus();
    QTest::mouseClick(c.up ? up : down, Qt::LeftButton);
    EXPECT_EQ(port->text(), QString::fromUtf8(c.after));
    EXPECT_EQ(port->selectedText(), port->text());
    EXPECT_EQ(window->focusWidget(), port);
    EXPECT_EQ(window->UrlText(), c.url);
  }
}

TEST_F(ControlWindowTest, BrowseCancelledKeepsTheWebRootAndAChosenFolderReplacesIt) {
  Open("192.168.1.20", "/srv/site");
  auto* webRoot = Control<QLineEdit>(kWebRootBoxName);
  QString title;
  AnswerFolderChooser(QString(), &title);
  QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
  EXPECT_EQ(title, QStringLiteral("请选择网站的目录："));
  EXPECT_EQ(webRoot->text(), QStringLiteral("/srv/site"));

  // A deep folder with a Chinese name: the whole path arrives, however long.
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString deep = base.path() + QStringLiteral("/网站/") + QString(120, QLatin1Char('d'));
  ASSERT_TRUE(QDir().mkpath(deep));
  AnswerFolderChooser(deep, &title);
  QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
  EXPECT_EQ(webRoot->text(), deep);
  EXPECT_EQ(window->WebRootText(), std::optional<Text>(Utf8ToGbk(deep.toStdString())));
}

TEST_F(ControlWindowTest, BrowseOpensAtTheFolderTheBoxNamesWhenItExists) {
  Open("192.168.1.20", "/srv/site");
  QTemporaryDir base;
  ASSERT_TRUE(base.isValid());
  const QString site = base.path() + QStringLiteral("/网站");
  const QString sub = site + QStringLiteral("/子目录");
  ASSERT_TRUE(QDir().mkpath(sub));
  const QString missing = site + QStringLiteral("/不存在");
  const QString file = site + QStringLiteral("/页.html");
  {
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  }
  const QString working = QDir::currentPath();
  struct Case {
    QString box;
    QString start;
  };
  const Case cases[] = {
      {site, site},          // an existing folder
      {sub, sub},            // a Chinese name two levels down
      {missing, working},    // no such folder: where the chooser opens otherwise
      {file, working},       // a file, not a folder
      {QString(), working},  // an empty box
  };
  auto* webRoot = Control<QLineEdit>(kWebRootBoxName);
  for (const Case& c : cases) {
    webRoot->setText(c.box);
    QString title;
    QString start;
    AnswerFolderChooser(QString(), &title, &start);
    QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
    EXPECT_EQ(start, c.start) << c.box.toStdString();
  }

  // A folder chosen in the chooser is where the next one opens.
  webRoot->setText(site);
  QString title;
  AnswerFolderChooser(sub, &title);
  QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
  ASSERT_EQ(webRoot->text(), sub);
  QString start;
  AnswerFolderChooser(QString(), &title, &start);
  QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
  EXPECT_EQ(start, sub);
}

std::uint16_t StartOnFreePort(QtControlWindow& window);

TEST_F(ControlWindowTest, AFolderOfAnyNameIsChosenOrTypedAndServed) {
  Open("192.168.1.20", "/srv/site");
  QTemporaryDir base;
  auto* webRoot = Control<QLineEdit>(kWebRootBoxName);
  // German, Swedish, and a name with Korean and an emoji: none of them is GBK.
  for (const QString& name : {QStringLiteral("Öffentlich"), QStringLiteral("Hämtningar"),
                              QStringLiteral("Björn 한국 😀")}) {
    SCOPED_TRACE(name.toStdString());
    const QString folder = base.path() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().mkpath(folder));
    for (bool typed : {false, true}) {
      webRoot->setText(QStringLiteral("/srv/site"));
      if (typed) {
        webRoot->setText(folder);
      } else {
        QString title;
        AnswerFolderChooser(folder, &title);
        QTest::mouseClick(Control<QPushButton>(kBrowseButtonName), Qt::LeftButton);
      }
      ASSERT_EQ(webRoot->text(), folder);
      const std::uint16_t port = StartOnFreePort(*window);
      ASSERT_TRUE(window->Serving());
      EXPECT_TRUE(Connects(port));
      EXPECT_EQ(SystemPath(server->CurrentWebRoot()), folder.toStdString());
      QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
      ASSERT_TRUE(WaitUntil([&] { return Control<QPushButton>(kStartButtonName)->isEnabled(); }));
    }
  }
}

// Takes the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> opened;
 public slots:
  void Open(const QUrl& url) { opened.push_back(url); }
};

TEST_F(ControlWindowTest, OpenPageOpensTheUrlBoxTextAsItStands) {
  Open();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
  QTest::mouseClick(Control<QPushButton>(kOpenPageButtonName), Qt::LeftButton);
  auto* url = Control<QLineEdit>(kUrlBoxName);
  url->setText(QStringLiteral("http://127.0.0.1:8/typed/by hand"));
  QTest::mouseClick(Control<QPushButton>(kOpenPageButtonName), Qt::LeftButton);
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  ASSERT_EQ(catcher.opened.size(), 2u);
  EXPECT_EQ(catcher.opened[0], QUrl(QStringLiteral("http://192.168.1.20/")));
  EXPECT_EQ(catcher.opened[1], QUrl(QStringLiteral("http://127.0.0.1:8/typed/by hand")));
}

TEST_F(ControlWindowTest, UpAndDownInThePortBoxStepAsTheArrowsDoAndNotWhileServing) {
  Open();
  auto* port = Control<QLineEdit>(kPortBoxName);
  for (const ArrowCase& c : kArrowCases) {
    SCOPED_TRACE(std::string(c.up ? "Up on " : "Down on ") + c.before);
    port->setText(QString::fromUtf8(c.before));
    port->setFocus();
    port->setCursorPosition(0);
    QTest::keyClick(port, c.up ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(port->text(), QString::fromUtf8(c.after));
    EXPECT_EQ(port->selectedText(), port->text());
    EXPECT_EQ(window->UrlText(), c.url);
  }
  // With a modifier the keys are not the arrows'.
  port->setText(QStringLiteral("80"));
  QTest::keyClick(port, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(port->text(), QStringLiteral("80"));

  const std::uint16_t served = StartOnFreePort(*window);
  port->setFocus();
  QTest::keyClick(port, Qt::Key_Up);
  QTest::keyClick(port, Qt::Key_Down);
  EXPECT_EQ(port->text(), QString::number(served));
  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Control<QPushButton>(kStartButtonName)->isEnabled(); }));
}

TEST_F(ControlWindowTest, EachBoxIsNamedByItsLabelAndTheArrowsHaveNames) {
  Open();
  const struct {
    const char* label;
    const char* box;
  } pairs[] = {{kControls[1].name, kPortBoxName},
               {kControls[6].name, kWebRootBoxName},
               {kControls[9].name, kUrlBoxName},
               {kControls[13].name, kClientLogName}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(GbkToUtf8(pair.box));
    auto* label = Control<QLabel>(pair.label);
    auto* box = Control<QWidget>(pair.box);
    ASSERT_TRUE(label && box);
    EXPECT_EQ(label->buddy(), box);
    EXPECT_EQ(box->accessibleName(), label->text());
    EXPECT_FALSE(box->accessibleName().isEmpty());
  }
  EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("upArrow"))->accessibleName(), QStringLiteral("增加"));
  EXPECT_EQ(window->findChild<QToolButton*>(QStringLiteral("downArrow"))->accessibleName(), QStringLiteral("减少"));
}

TEST_F(ControlWindowTest, EnterOnAFocusedButtonPressesItAsSpaceDoes) {
  Open();
  // 打开网页 opens the URL box's text: an Enter on it is seen in what was opened.
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
  auto* openPage = Control<QPushButton>(kOpenPageButtonName);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    catcher.opened.clear();
    openPage->setFocus();
    QTest::keyClick(openPage, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_EQ(catcher.opened.size(), 1u) << key;
  }
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  // 托盘 by Enter puts the window away.
  auto* tray = Control<QPushButton>(kTrayButtonName);
  tray->setFocus();
  QTest::keyClick(tray, Qt::Key_Return);
  EXPECT_TRUE(WaitUntil([&] { return !window->isVisible() || window->isMinimized(); }));
}

TEST_F(ControlWindowTest, TrayButtonPutsTheWindowAwayAndTheTrayIconBringsItBack) {
  Open();
  struct Activation {
    QSystemTrayIcon::ActivationReason reason;
    bool shows;
  };
  const Activation activations[] = {{QSystemTrayIcon::Trigger, true},
                                    {QSystemTrayIcon::DoubleClick, true},
                                    {QSystemTrayIcon::Context, true},
                                    {QSystemTrayIcon::MiddleClick, false}};
  const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  for (const Activation& a : activations) {
    SCOPED_TRACE(static_cast<int>(a.reason));
    QTest::mouseClick(Control<QPushButton>(kTrayButtonName), Qt::LeftButton);
    // With a notification area the window hides; without one it only minimizes.
    if (trayAvailable) {
      EXPECT_FALSE(window->isVisible());
    } else {
      EXPECT_TRUE(window->isMinimized());
    }
    emit window->TrayIcon()->activated(a.reason);
    const bool shown = window->isVisible() && !window->isMinimized();
    EXPECT_EQ(shown, a.shows);
    if (!shown) window->showNormal();
  }
  // Neither touches the server.
  EXPECT_FALSE(window->Serving());
}

// A desktop can restore a minimized window before Qt has read that it was minimized;
// Qt then still holds it minimized, and 托盘 must not take that for done.
TEST_F(ControlWindowTest, TrayButtonMinimizesAWindowQtStillHoldsMinimized) {
  Open();
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "托盘 hides the window here";
  window->showMinimized();
  ASSERT_TRUE(window->isMinimized());
  QSignalSpy requests(window->windowHandle(), &QWindow::windowStateChanged);
  QTest::mouseClick(Control<QPushButton>(kTrayButtonName), Qt::LeftButton);
  ASSERT_FALSE(requests.isEmpty());
  EXPECT_EQ(requests.last().at(0).value<Qt::WindowState>(), Qt::WindowMinimized);
  EXPECT_TRUE(window->isMinimized());
}

// 二维码, the third menu's item, shows the URL box as it stands as a QR code: every module
// the same whole number of pixels inside a light quiet zone. Esc hides the window, and
// it comes back with the box's new address; a text no code holds is refused.
TEST_F(ControlWindowTest, QrCodeItemShowsTheUrlBoxAsACode) {
  Open();
  const QList<QAction*> titles = window->menuBar()->actions();
  ASSERT_EQ(titles.size(), 3);
  QMenu* share = titles[2]->menu();
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(share->title(), Utf(kShareMenu));
  EXPECT_EQ(share->objectName(), Utf(kShareMenu));
  QAction* item = share->findChild<QAction*>(Utf(kQrCodeItem));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), Utf(kQrCodeItem));

  for (const char* url : {"http://192.168.1.20/", "http://10.0.0.5:8080/%E7%85%A7%E7%89%87/IMG_20261201_103355.jpg"}) {
    SCOPED_TRACE(url);
    Control<QLineEdit>(kUrlBoxName)->setText(QString::fromUtf8(url));
    item->trigger();
    auto* shown = window->findChild<QDialog*>(QStringLiteral("qrWindow"));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return shown->isVisible(); }));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("二维码"));
    EXPECT_FALSE(shown->isModal());
    const QrCode code = *EncodeQr(url);
    const int modules = code.size + 2 * kQrQuietZone;
    const int module = QrModulePixels(modules);
    ASSERT_EQ(shown->width(), modules * module);
    EXPECT_GT(shown->height(), shown->width());  // the address under the code
    // Each module's centre, the quiet zone's included, as the window draws it.
    const QImage picture = shown->grab().toImage();
    int wrong = 0;
    for (int y = -kQrQuietZone; y < code.size + kQrQuietZone; ++y) {
      for (int x = -kQrQuietZone; x < code.size + kQrQuietZone; ++x) {
        const QPoint centre((x + kQrQuietZone) * module + module / 2, (y + kQrQuietZone) * module + module / 2);
        if ((picture.pixelColor(centre).lightness() < 128) != code.Dark(x, y)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    QTest::keyClick(shown, Qt::Key_Escape);
    EXPECT_FALSE(shown->isVisible());
  }

  SeenMessage seen;
  AnswerNextMessage(Reply::Ok, &seen);
  Control<QLineEdit>(kUrlBoxName)->setText(QString(kQrMostBytes + 1, QLatin1Char('a')));
  item->trigger();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, Utf(kAddressTooLongText));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_FALSE(window->findChild<QDialog*>(QStringLiteral("qrWindow"))->isVisible());
}

// With no network the URL box shows this computer's own address, and the window 二维码
// says on a line of its own under the address that no network was found.
TEST_F(ControlWindowTest, QrCodeWindowSaysWhenThereIsNoNetwork) {
  Open("");
  EXPECT_EQ(window->UrlText(), "http://127.0.0.1/");
  QAction* item = window->menuBar()->actions()[2]->menu()->findChild<QAction*>(Utf(kQrCodeItem));
  ASSERT_NE(item, nullptr);
  auto heightShown = [&] {
    item->trigger();
    auto* shown = window->findChild<QDialog*>(QStringLiteral("qrWindow"));
    if (!shown || !WaitUntil([&] { return shown->isVisible(); })) return 0;
    const int height = shown->height();
    QTest::keyClick(shown, Qt::Key_Escape);
    return height;
  };
  const int withNote = heightShown();
  address = "10.0.0.5";
  const int withoutNote = heightShown();
  EXPECT_GT(withoutNote, 0);
  EXPECT_GT(withNote, withoutNote);
}

struct MenuCase {
  const char* menu;
  const char* item;
  const char* text;
};

TEST_F(ControlWindowTest, MenuItemsShowTheirMessagesWithOneOkButton) {
  Open();
  const MenuCase items[] = {{kHelpMenu, kHelpItem, kInstructionsText}, {kAuthorMenu, kAuthorItem, kAboutText}};
  for (const MenuCase& m : items) {
    SCOPED_TRACE(GbkToUtf8(m.item));
    QMenu* menu = window->menuBar()->findChild<QMenu*>(Utf(m.menu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), Utf(m.menu));
    QAction* item = menu->findChild<QAction*>(Utf(m.item));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), Utf(m.item));
    SeenMessage seen;
    AnswerNextMessage(Reply::Escape, &seen);
    item->trigger();
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("信息："));
    EXPECT_EQ(seen.text, Utf(m.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
  }
}

TEST_F(ControlWindowTest, ListFoldersPrivateAddressAndUploadsAreCheckItemsOfTheThirdMenuAndStartOff) {
  Open();
  const QList<QAction*> titles = window->menuBar()->actions();
  ASSERT_EQ(titles.size(), 3);
  EXPECT_EQ(titles[2]->text(), QStringLiteral("共享(&S)"));
  QMenu* share = window->menuBar()->findChild<QMenu*>(Utf(kShareMenu));
  ASSERT_NE(share, nullptr);
  EXPECT_EQ(titles[2]->menu(), share);
  QAction* item = share->findChild<QAction*>(Utf(kListFoldersItem));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QStringLiteral("列出文件夹(&L)"));
  EXPECT_EQ(share->actions().front(), item);
  ASSERT_TRUE(item->isCheckable());
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(server->ListsFolders());
  for (bool on : {true, false, true}) {
    item->trigger();
    EXPECT_EQ(item->isChecked(), on);
    EXPECT_EQ(server->ListsFolders(), on);
  }
  QAction* secret = share->findChild<QAction*>(Utf(kPrivateAddressItem));
  ASSERT_NE(secret, nullptr);
  EXPECT_EQ(secret->text(), QStringLiteral("私密地址(&P)"));
  EXPECT_EQ(share->actions().value(2), secret);
  ASSERT_TRUE(secret->isCheckable());
  EXPECT_FALSE(secret->isChecked());
  EXPECT_EQ(server->AddressKey(), nullptr);
  for (bool on : {true, false, true}) {
    secret->trigger();
    EXPECT_EQ(secret->isChecked(), on);
    EXPECT_EQ(server->AddressKey() != nullptr, on);
  }
  QAction* uploads = share->findChild<QAction*>(Utf(kAllowUploadsItem));
  ASSERT_NE(uploads, nullptr);
  EXPECT_EQ(uploads->text(), QStringLiteral("允许上传(&U)"));
  EXPECT_EQ(share->actions().back(), uploads);
  ASSERT_TRUE(uploads->isCheckable());
  EXPECT_FALSE(uploads->isChecked());
  EXPECT_FALSE(server->AllowsUploads());
  for (bool on : {true, false, true}) {
    uploads->trigger();
    EXPECT_EQ(uploads->isChecked(), on);
    EXPECT_EQ(server->AllowsUploads(), on);
  }
}

// Starts the server on a free port through the window, as a person would.
std::uint16_t StartOnFreePort(QtControlWindow& window) {
  const std::uint16_t port = FreePort();
  auto* box = window.findChild<QLineEdit*>(Utf(kPortBoxName));
  box->setText(QString::number(port));
  QTest::mouseClick(window.findChild<QPushButton*>(Utf(kStartButtonName)), Qt::LeftButton);
  return port;
}

TEST_F(ControlWindowTest, StartButtonFollowsStartStopAndAFailedBind) {
  Open();
  auto* start = Control<QPushButton>(kStartButtonName);
  const std::uint16_t port = StartOnFreePort(*window);
  EXPECT_FALSE(start->isEnabled());
  EXPECT_TRUE(window->Serving());
  EXPECT_EQ(window->UrlText(), "http://192.168.1.20:" + std::to_string(port) + "/");
  EXPECT_TRUE(Connects(port));
  // The focus moves on from the disabled button to 停止.
  EXPECT_EQ(window->focusWidget(), Control<QPushButton>(kStopButtonName));

  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return start->isEnabled(); }));
  EXPECT_FALSE(Connects(port));

  // Started again after Stop, it serves again.
  StartOnFreePort(*window);
  EXPECT_FALSE(start->isEnabled());
  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return start->isEnabled(); }));

  // A port in use: the message names it and the button stays enabled.
  std::uint16_t busyPort = 0;
  TcpSocket holder;
  ASSERT_TRUE(holder.Create());
  busyPort = FreePort();
  ASSERT_TRUE(holder.Bind(busyPort));
  ASSERT_TRUE(holder.Listen());
  Control<QLineEdit>(kPortBoxName)->setText(QString::number(busyPort));
  SeenMessage seen;
  AnswerNextMessage(Reply::Ok, &seen);
  QTest::mouseClick(start, Qt::LeftButton);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.title, QStringLiteral("信息："));
  EXPECT_EQ(seen.text, QStringLiteral("不能绑定%1端口").arg(busyPort));
  EXPECT_EQ(seen.icon, QMessageBox::Warning);
  EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(window->Serving());
}

TEST_F(ControlWindowTest, WhileServingTheSettingsShowWhatIsServedAndStopGivesThemBack) {
  Open();
  auto* portBox = Control<QLineEdit>(kPortBoxName);
  auto* webRoot = Control<QLineEdit>(kWebRootBoxName);
  auto* browse = Control<QPushButton>(kBrowseButtonName);
  auto* up = window->findChild<QToolButton*>(QStringLiteral("upArrow"));
  auto* down = window->findChild<QToolButton*>(QStringLiteral("downArrow"));
  const std::uint16_t port = StartOnFreePort(*window);
  const Text url = "http://192.168.1.20:" + std::to_string(port) + "/";
  ASSERT_EQ(window->UrlText(), url);

  // Typing, pasting, the arrows and 浏览 change nothing while the server runs.
  portBox->setFocus();
  portBox->selectAll();
  QTest::keyClicks(portBox, QStringLiteral("81"));
  QTest::keyClick(portBox, Qt::Key_Backspace);
  QTest::mouseClick(up, Qt::LeftButton);
  QTest::mouseClick(down, Qt::LeftButton);
  webRoot->setFocus();
  webRoot->selectAll();
  QTest::keyClicks(webRoot, QStringLiteral("/tmp"));
  QApplication::clipboard()->setText(QStringLiteral("/elsewhere"));
  QTest::keyClick(webRoot, Qt::Key_V, Qt::ControlModifier);
  // Were 浏览 to open its chooser, the chooser would pick /tmp.
  QString title;
  AnswerFolderChooser(QStringLiteral("/tmp"), &title);
  QTest::mouseClick(browse, Qt::LeftButton);
  EXPECT_EQ(portBox->text(), QString::number(port));
  EXPECT_EQ(webRoot->text(), QStringLiteral("/srv/site"));
  EXPECT_EQ(window->UrlText(), url);
  EXPECT_TRUE(portBox->isReadOnly());
  EXPECT_TRUE(webRoot->isReadOnly());
  EXPECT_FALSE(browse->isEnabled());
  EXPECT_FALSE(up->isEnabled());
  EXPECT_FALSE(down->isEnabled());
  // The address can still be copied.
  auto* urlBox = Control<QLineEdit>(kUrlBoxName);
  urlBox->setFocus();
  urlBox->selectAll();
  QTest::keyClick(urlBox, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), url);

  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Control<QPushButton>(kStartButtonName)->isEnabled(); }));
  EXPECT_FALSE(portBox->isReadOnly());
  EXPECT_FALSE(webRoot->isReadOnly());
  EXPECT_TRUE(browse->isEnabled());
  EXPECT_TRUE(up->isEnabled());
  QTest::mouseClick(down, Qt::LeftButton);
  EXPECT_EQ(portBox->text(), QStringLiteral("10000"));

  // A port another program holds: the message, and no address that would lead to it.
  TcpSocket holder;
  ASSERT_TRUE(holder.Create());
  const std::uint16_t busyPort = FreePort();
  ASSERT_TRUE(holder.Bind(busyPort));
  ASSERT_TRUE(holder.Listen());
  portBox->setText(QString::number(busyPort));
  SeenMessage seen;
  AnswerNextMessage(Reply::Ok, &seen);
  QTest::mouseClick(Control<QPushButton>(kStartButtonName), Qt::LeftButton);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(window->UrlText(), "");
  EXPECT_FALSE(portBox->isReadOnly());
  portBox->setText(QStringLiteral("8080"));
  EXPECT_EQ(window->UrlText(), "http://192.168.1.20:8080/");
}

TEST_F(ControlWindowTest, StartWithAPortThatSelectsEightyRewritesTheBoxAndTheUrl) {
  Open();
  Control<QLineEdit>(kPortBoxName)->setText(QStringLiteral("70000"));
  EXPECT_EQ(window->UrlText(), "http://192.168.1.20/");
  // Port 80 may be taken or need rights; either way the box shows the port in use.
  SeenMessage seen;
  AnswerNextMessage(Reply::Ok, &seen);
  QTest::mouseClick(Control<QPushButton>(kStartButtonName), Qt::LeftButton);
  EXPECT_EQ(Control<QLineEdit>(kPortBoxName)->text(), QStringLiteral("80"));
  // Where port 80 could not be bound, no address is shown: another program holds it.
  EXPECT_EQ(window->UrlText(), seen.shown ? "" : "http://192.168.1.20/");
  if (seen.shown) {
    EXPECT_EQ(seen.text, QStringLiteral("不能绑定80端口"));
  }
  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return !window->Serving(); }));
}

TEST_F(ControlWindowTest, ClosingWhileStoppedAsksNothing) {
  Open();
  QSignalSpy closed(window.operator->(), &QtControlWindow::Closed);
  SeenMessage seen;
  AnswerNextMessage(Reply::Cancel, &seen);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(seen.shown);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(window->TrayIcon(), nullptr);
}

TEST_F(ControlWindowTest, ClosingWhileRunningAsksAndOnlyOkStopsAndCloses) {
  Open();
  QSignalSpy closed(window.operator->(), &QtControlWindow::Closed);
  const std::uint16_t port = StartOnFreePort(*window);
  ASSERT_TRUE(window->Serving());

  for (Reply refusal : {Reply::Cancel, Reply::Escape}) {
    SeenMessage seen;
    AnswerNextMessage(refusal, &seen);
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("信息："));
    EXPECT_EQ(seen.text, QString::fromUtf8(kConfirmExitUtf8));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Serving());
    EXPECT_TRUE(Connects(port));
    EXPECT_EQ(closed.count(), 0);
  }

  SeenMessage seen;
  AnswerNextMessage(Reply::Ok, &seen);
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(closed.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(window->TrayIcon(), nullptr);
  EXPECT_FALSE(Connects(port));
}

TEST_F(ControlWindowTest, ClientLogShowsEachConnectionOnALineOfItsOwn) {
  Open();
  const std::uint16_t port = StartOnFreePort(*window);
  constexpr int kConnections = 40;
  for (int i = 0; i < kConnections; ++i) ASSERT_TRUE(Connects(port));
  auto* log = Control<QPlainTextEdit>(kClientLogName);
  ASSERT_TRUE(WaitUntil([&] { return log->toPlainText().count(QLatin1Char('\n')) >= kConnections; }));
  const QStringList lines = log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(lines.size(), kConnections);
  const QRegularExpression line(QStringLiteral("^客户来自:127\\.0\\.0\\.1:\\d+$"));
  for (const QString& text : lines) EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
  QTest::mouseClick(Control<QPushButton>(kStopButtonName), Qt::LeftButton);
  EXPECT_TRUE(WaitUntil([&] { return !window->Serving(); }));
}

TEST_F(ControlWindowTest, ABatchLongerThanTheTailShowsExactlyItsLastLines) {
  Open();
  constexpr int kLines = kLogTailLines + 1500;
  auto* log = Control<QPlainTextEdit>(kClientLogName);
  auto* requests = Control<QPlainTextEdit>(kRequestLogName);
  // Lines already shown go too when a batch alone fills the tail.
  window->AppendClientLog("old line\r\n");
  window->AppendRequestLog("GET /old HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return log->toPlainText().contains(QStringLiteral("old line")); }));
  ASSERT_TRUE(WaitUntil([&] { return requests->toPlainText().contains(QStringLiteral("/old")); }));
  // Queued on the window's thread without drawing in between: one batch.
  for (int i = 0; i < kLines; ++i) {
    window->AppendClientLog("line " + std::to_string(i) + "\r\n");
    window->AppendRequestLog("GET /" + std::to_string(i) + " HTTP/1.1\r\n");
  }
  const QString lastRequest = QStringLiteral("GET /%1 HTTP/1.1").arg(kLines - 1);
  // The hidden request log is drawn less often, but it is drawn.
  ASSERT_TRUE(WaitUntil([&] { return requests->toPlainText().contains(lastRequest); }));
  ASSERT_TRUE(WaitUntil([&] { return log->toPlainText().contains(QStringLiteral("line %1").arg(kLines - 1)); }));
  for (QPlainTextEdit* box : {log, requests}) {
    const QStringList lines = box->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The box keeps its last kLogTailLines lines, and the empty one after the last line end.
    constexpr int kShown = kLogTailLines;
    ASSERT_EQ(lines.size(), kShown);
    const int first = kLines - kShown;
    for (int i = 0; i < kShown; ++i) {
      const QString expected = box == log ? QStringLiteral("line %1").arg(first + i)
                                          : QStringLiteral("GET /%1 HTTP/1.1").arg(first + i);
      ASSERT_EQ(lines[i], expected) << i;
    }
  }
}

TEST_F(ControlWindowTest, WorkersNeverWaitForTheWindowAndTheLogKeepsItsTail) {
  Open();
  constexpr int kWorkers = 4;
  constexpr int kLinesEach = 2000;  // more than the tail holds in all
  // The window's thread draws nothing while the workers run: they must not need it.
  auto pushed = std::async(std::launch::async, [&] {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int i = 0; i < kLinesEach; ++i) {
          window->AppendClientLog("w" + std::to_string(w) + " " + std::to_string(i) + "\r\n");
          window->AppendRequestLog("GET /" + std::to_string(i) + " HTTP/1.1\r\n\r\n");
        }
        window->ServingChanged(w % 2 != 0);
      });
    }
    for (std::thread& t : workers) t.join();
  });
  ASSERT_EQ(pushed.wait_for(std::chrono::seconds(30)), std::future_status::ready);

  auto* log = Control<QPlainTextEdit>(kClientLogName);
  auto* requests = Control<QPlainTextEdit>(kRequestLogName);
  ASSERT_TRUE(WaitUntil([&] { return log->document()->blockCount() > 1; }));
  QCoreApplication::processEvents();
  // At most the last kLogTailLines lines, and the empty one after the last line end.
  EXPECT_LE(log->document()->blockCount(), kLogTailLines + 1);
  EXPECT_LE(requests->document()->blockCount(), kLogTailLines + 1);
  // Every line whole, and each worker's lines in their order.
  std::vector<int> last(kWorkers, -1);
  const QStringList lines = log->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_GT(lines.size(), kLogTailLines / 2);
  for (const QString& text : lines) {
    const QStringList parts = text.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2) << text.toStdString();
    const int w = parts[0].mid(1).toInt();
    const int i = parts[1].toInt();
    ASSERT_TRUE(w >= 0 && w < kWorkers);
    EXPECT_GT(i, last[w]);
    last[w] = i;
  }
  // The newest line of all is some worker's last.
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(" %1").arg(kLinesEach - 1))) << lines.last().toStdString();
  // The button follows the latest state the engine set.
  EXPECT_TRUE(WaitUntil([&] { return Control<QPushButton>(kStartButtonName)->isEnabled() == !window->Serving(); }));
}

}  // namespace
}  // namespace lumivo

#include "control_window_test.moc"
