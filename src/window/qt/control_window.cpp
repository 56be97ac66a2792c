#include "window/qt/control_window.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/file_sys.h"
#include "base/gbk_convert.h"
#include "window/qt/app_icon.h"
#include "window/qt/hidden_copy.h"
#include "window/qt/qr_window.h"
#include "window/qt/screen_colormap.h"
#include "window/window_menus.h"
#include "window/window_rules.h"
#include "window/window_texts.h"

namespace lumivo {

namespace {

// The outer size leaves this to the frame: a 3-pixel border on each side, and a
// title bar and menu bar above the controls' area.
constexpr int kFrameBorder = 3;
constexpr int kTitleBarHeight = 22;
constexpr int kMenuBarHeight = 19;
constexpr int kClientWidth = kWindowWidth - 2 * kFrameBorder;
constexpr int kControlsHeight = kWindowHeight - kTitleBarHeight - kMenuBarHeight - kFrameBorder;

// Message box style parts.
constexpr int kButtonMask = 0x0F;
constexpr int kIconMask = 0xF0;
constexpr int kIconInformation = 64;

QString FromGbk(const Text& text) {
  return QString::fromStdString(GbkToUtf8(text));
}

Text ToGbk(const QString& text) {
  return Utf8ToGbk(text.toStdString());
}

// Runs f on object's thread and gives its result, waiting for it when called from another thread.
template <typename F>
auto OnThreadOf(QObject* object, F f) -> decltype(f()) {
  if (QThread::currentThread() == object->thread()) return f();
  if constexpr (std::is_void_v<decltype(f())>) {
    QMetaObject::invokeMethod(object, f, Qt::BlockingQueuedConnection);
  } else {
    decltype(f()) result{};
    QMetaObject::invokeMethod(object, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

// The port box: typed characters other than digits and '-' are dropped; control
// keys, shortcuts, input methods and pasted text pass.
// Up and Down step the port as the arrows do (Stepped).
class PortBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void(Arrow)> Stepped;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
      if (Stepped) Stepped(event->key() == Qt::Key_Up ? Arrow::Up : Arrow::Down);
      event->accept();
      return;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
      QLineEdit::keyPressEvent(event);
      return;
    }
    const QList<uint> typed = event->text().toUcs4();
    for (uint character : typed) {
      if (!PortKeyAccepted(static_cast<char32_t>(character))) {
        event->accept();
        return;
      }
    }
    QLineEdit::keyPressEvent(event);
  }
};

// A multi-line log box: editable like any box, keeping only its latest lines (KeepTail).
QPlainTextEdit* MakeLogBox(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  // Undo would keep every logged line a second time (Qt's block limit, not used here,
  // turned it off too).
  box->setUndoRedoEnabled(false);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setTabChangesFocus(true);
  return box;
}

// Drops the box's oldest lines beyond its tail. Qt's own block limit lays out each line
// it drops, which under a busy server cost more than adding the lines; cutting them as one
// selection lays out none.
void KeepTail(QPlainTextEdit* box) {
  QTextDocument* document = box->document();
  const int extra = LinesBeyondTail(document->blockCount());
  if (extra <= 0) return;
  QTextCursor cut(document);
  cut.setPosition(document->findBlockByNumber(extra).position(), QTextCursor::KeepAnchor);
  cut.removeSelectedText();
}

}  // namespace

QtControlWindow::QtControlWindow(WindowSources sources) : Sources_(std::move(sources)), Icon_(AppIcon()) {
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  setWindowIcon(Icon_);
  // Before any window of the program reaches the screen.
  new ScreenColormap(this);
  // A fixed frame with a minimize button but no maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  BuildMenus();
  BuildControls();
  setFixedSize(kClientWidth, menuBar()->sizeHint().height() + kControlsHeight);

  LogTimer_.setSingleShot(true);
  LogTimer_.setInterval(kLogDrawIntervalMs);
  connect(&LogTimer_, &QTimer::timeout, this, &QtControlWindow::DrawLogs);
}

QtControlWindow::~QtControlWindow() = default;

void QtControlWindow::BuildMenus() {
  for (const Menu& entry : kMenus) {
    QMenu* menu = menuBar()->addMenu(FromGbk(entry.title));
    menu->setObjectName(FromGbk(entry.title));
    for (const MenuItem& item : entry.items) {
      QAction* action = menu->addAction(FromGbk(item.text));
      action->setObjectName(FromGbk(item.text));
      action->setCheckable(item.checkable);
      const MenuCommand command = item.command;
      auto chosen = [this, command](bool checked) {
        if (Logic_) Logic_->MenuChosen(command, checked);
      };
      // A check item follows its check however it changes.
      if (item.checkable) {
        connect(action, &QAction::toggled, this, chosen);
      } else {
        connect(action, &QAction::triggered, this, chosen);
      }
    }
  }
}

void QtControlWindow::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("client"));
  setCentralWidget(client);

  QGroupBox* group = nullptr;
  for (const ControlPlace& place : kControls) {
    QWidget* parent = place.container == Container::GroupBox ? static_cast<QWidget*>(group) : client;
    QWidget* control = nullptr;
    switch (place.kind) {
      case ControlKind::GroupBox:
        group = new QGroupBox(parent);
        control = group;
        break;
      case ControlKind::Label:
        control = new QLabel(FromGbk(place.text), parent);
        break;
      case ControlKind::LineEdit:
        control = std::string_view(place.name) == kPortBoxName ? new PortBox(FromGbk(place.text), parent)
                                             : new QLineEdit(FromGbk(place.text), parent);
        break;
      case ControlKind::Button:
        control = new QPushButton(FromGbk(place.text), parent);
        break;
      case ControlKind::MultiLineEdit:
        control = MakeLogBox(parent);
        break;
    }
    control->setObjectName(FromGbk(place.name));
    control->setGeometry(place.x, place.y, place.width, place.height);
    control->setVisible(place.shown);
  }

  auto find = [this]<typename T>(T*& into, const char* name) { into = findChild<T*>(FromGbk(name)); };
  find(PortBox_, kPortBoxName);
  find(WebRootBox_, kWebRootBoxName);
  find(UrlBox_, kUrlBoxName);
  find(StartButton_, kStartButtonName);
  find(StopButton_, kStopButtonName);
  find(TrayButton_, kTrayButtonName);
  find(BrowseButton_, kBrowseButtonName);
  find(OpenPageButton_, kOpenPageButtonName);
  find(ClientLog_, kClientLogName);
  find(RequestLog_, kRequestLogName);

  PortBox_->setAlignment(Qt::AlignCenter);

  // Each label is its box's name for screen readers. The buddy ties them together, but
  // Qt only looks for a buddy among the box's siblings, and 信息表: lies in the group box
  // while its log lies in the window: the name is given outright as well.
  for (std::size_t i = 0; i + 1 < std::size(kControls); ++i) {
    if (kControls[i].kind != ControlKind::Label) continue;
    auto* label = findChild<QLabel*>(FromGbk(kControls[i].name));
    auto* box = findChild<QWidget*>(FromGbk(kControls[i + 1].name));
    label->setBuddy(box);
    box->setAccessibleName(label->text());
  }

  // The arrow pair against the port box's right edge, outside it.
  auto* arrows = new QWidget(PortBox_->parentWidget());
  arrows->setObjectName(QStringLiteral("portArrows"));
  const QRect box = PortBox_->geometry();
  arrows->setGeometry(box.right() + 1, box.top(), kArrowsWidth, box.height());
  const int half = box.height() / 2;
  UpArrow_ = new QToolButton(arrows);
  UpArrow_->setObjectName(QStringLiteral("upArrow"));
  UpArrow_->setArrowType(Qt::UpArrow);
  UpArrow_->setGeometry(0, 0, kArrowsWidth, half);
  DownArrow_ = new QToolButton(arrows);
  DownArrow_->setObjectName(QStringLiteral("downArrow"));
  DownArrow_->setArrowType(Qt::DownArrow);
  DownArrow_->setGeometry(0, half, kArrowsWidth, box.height() - half);
  UpArrow_->setAccessibleName(FromGbk(kUpArrowName));
  DownArrow_->setAccessibleName(FromGbk(kDownArrowName));
  for (QToolButton* arrow : {UpArrow_, DownArrow_}) {
    arrow->setAutoRepeat(true);
    arrow->setFocusPolicy(Qt::NoFocus);
  }

  // The boxes and buttons take the focus in the order of kTabOrder; labels, the
  // group box and the arrows take none.
  QWidget* previous = nullptr;
  for (const char* name : kTabOrder) {
    QWidget* next = findChild<QWidget*>(FromGbk(name));
    if (previous) setTabOrder(previous, next);
    previous = next;
  }
}

void QtControlWindow::Open(Server& server) {
  Logic_.emplace(*this, server, Sources_);
  connect(PortBox_, &QLineEdit::textChanged, this, [this] { Logic_->RefreshUrl(); });
  connect(StartButton_, &QPushButton::clicked, this, [this] { Logic_->StartClicked(); });
  connect(StopButton_, &QPushButton::clicked, this, [this] { Logic_->StopClicked(); });
  connect(BrowseButton_, &QPushButton::clicked, this, &QtControlWindow::Browse);
  connect(OpenPageButton_, &QPushButton::clicked, this, &QtControlWindow::OpenPage);
  connect(TrayButton_, &QPushButton::clicked, this, &QtControlWindow::HideWindow);
  connect(UpArrow_, &QToolButton::clicked, this, [this] { Logic_->ArrowClicked(Arrow::Up); });
  connect(DownArrow_, &QToolButton::clicked, this, [this] { Logic_->ArrowClicked(Arrow::Down); });
  static_cast<PortBox*>(PortBox_)->Stepped = [this](Arrow arrow) { Logic_->ArrowClicked(arrow); };

  Logic_->Created();
  Beacon_ = std::make_unique<HiddenCopyBeacon>([this] { ShowWindow(); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - kWindowWidth) / 2, area.top() + (area.height() - kWindowHeight) / 2);
  }
  show();
  activateWindow();
  PortBox_->setFocus();
}

Text QtControlWindow::PortText() {
  return OnThreadOf(this, [this] { return ToGbk(PortBox_->text()); });
}

void QtControlWindow::SetPortText(const Text& text) {
  OnThreadOf(this, [this, &text] {
    if (Logic_) {
      Logic_->PortTextGiven(text);
    } else {
      WritePortText(text);
    }
  });
}

void QtControlWindow::WritePortText(const Text& text) {
  OnThreadOf(this, [this, &text] { PortBox_->setText(FromGbk(text)); });
}

void QtControlWindow::SelectPortText() {
  OnThreadOf(this, [this] {
    PortBox_->selectAll();
    PortBox_->setFocus();
  });
}

std::optional<Text> QtControlWindow::WebRootText() {
  return OnThreadOf(this, [this]() -> std::optional<Text> {
    const QString webRoot = WebRootBox_->text();
    const Text gbk = ToGbk(webRoot);
    if (FromGbk(gbk) != webRoot) return std::nullopt;
    return gbk;
  });
}

void QtControlWindow::SetWebRootText(const Text& text) {
  OnThreadOf(this, [this, &text] {
    WebRootBox_->setText(FromGbk(text));
    // Like a written edit box, it shows the start of its text.
    WebRootBox_->setCursorPosition(0);
  });
}

void QtControlWindow::SetUrlText(const Text& text) {
  OnThreadOf(this, [this, &text] {
    UrlBox_->setText(FromGbk(text));
    UrlBox_->setCursorPosition(0);
  });
}

Text QtControlWindow::UrlText() {
  return OnThreadOf(this, [this] { return ToGbk(UrlBox_->text()); });
}

void QtControlWindow::ShowAddressCode(const QrCode& code, const Text& address, const Text& note) {
  OnThreadOf(this, [this, &code, &address, &note] {
    if (!QrWindow_) QrWindow_ = new QrWindow(this, FromGbk(kQrWindowCaption));
    QrWindow_->ShowCode(code, FromGbk(address), FromGbk(note));
  });
}

void QtControlWindow::ServingChanged(bool serving) {
  Serving_.store(serving);
  // The controls take the latest state on the window's thread; the worker does not wait.
  if (QThread::currentThread() == thread()) {
    ApplyServing();
  } else {
    QMetaObject::invokeMethod(this, &QtControlWindow::ApplyServing, Qt::QueuedConnection);
  }
}

void QtControlWindow::ApplyServing() {
  if (Logic_) Logic_->ServingChanged(Serving_.load());
}

void QtControlWindow::ApplyControls(const ControlStates& states) {
  StartButton_->setEnabled(states.startEnabled);
  StopButton_->setEnabled(states.stopEnabled);
  // Read-only rather than disabled: the address stays selectable for copying.
  PortBox_->setReadOnly(!states.settingsEditable);
  WebRootBox_->setReadOnly(!states.settingsEditable);
  UpArrow_->setEnabled(states.arrowsEnabled);
  DownArrow_->setEnabled(states.arrowsEnabled);
  BrowseButton_->setEnabled(states.browseEnabled);
}

void QtControlWindow::AppendClientLog(const Text& text) {
  if (ClientFeed_.Push(text)) WakeLogDrawing();
}

void QtControlWindow::AppendRequestLog(const Text& text) {
  if (RequestFeed_.Push(text)) WakeLogDrawing();
}

void QtControlWindow::WakeLogDrawing() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!LogTimer_.isActive()) LogTimer_.start();
      },
      Qt::QueuedConnection);
}

void QtControlWindow::DrawLogs() {
  DrawLog(ClientFeed_, ClientLog_);
  if (RequestLog_->isVisible() || HiddenLogPace_.Due()) {
    DrawLog(RequestFeed_, RequestLog_);
  } else {
    // Its texts wait for their turn; no worker wakes the window for a feed that holds some.
    LogTimer_.start();
  }
}

void QtControlWindow::DrawLog(LogFeed& feed, QPlainTextEdit* box) {
  const std::vector<Text> texts = feed.TakeAll();
  if (texts.empty()) return;
  const LogBatch batch = LogTail(texts, "\n");
  const QString lines = FromGbk(batch.lines);
  if (batch.replaces) {
    box->setPlainText(lines);
  } else {
    // Appending goes to the end of the text and scrolls there, wherever the caret was.
    box->moveCursor(QTextCursor::End);
    box->insertPlainText(lines);
  }
  KeepTail(box);
  box->moveCursor(QTextCursor::End);
  box->ensureCursorVisible();
}

int QtControlWindow::ShowMessage(const Text& text, int style) {
  return OnThreadOf(this, [this, &text, style] {
    // No owner window, but the whole program waits for the answer.
    QMessageBox box;
    box.setWindowTitle(FromGbk(kMessageCaption));
    box.setWindowIcon(Icon_);
    box.setText(FromGbk(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setWindowModality(Qt::ApplicationModal);
    switch (style & kIconMask) {
      case kIconStop: box.setIcon(QMessageBox::Critical); break;
      case kIconQuestion: box.setIcon(QMessageBox::Question); break;
      case kIconExclamation: box.setIcon(QMessageBox::Warning); break;
      case kIconInformation: box.setIcon(QMessageBox::Information); break;
      default: box.setIcon(QMessageBox::NoIcon); break;
    }
    if ((style & kButtonMask) == kStyleOkCancel) {
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
    }
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Ok) ? kAnswerOk : kAnswerCancel;
  });
}

void QtControlWindow::SetAlwaysOnTop(bool onTop) {
  OnThreadOf(this, [this, onTop] {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Changing a window's flags hides it; it comes back as it was.
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) show();
  });
}

void QtControlWindow::ShowTrayIcon() {
  if (!Tray_) {
    Tray_ = new QSystemTrayIcon(Icon_, this);
    Tray_->setToolTip(QString::fromLatin1(kWindowCaption));
    connect(Tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
          reason == QSystemTrayIcon::Context)
        ShowWindow();
    });
  }
  Tray_->show();
}

void QtControlWindow::RemoveTrayIcon() {
  if (!Tray_) return;
  Tray_->hide();
  delete Tray_;
  Tray_ = nullptr;
}

void QtControlWindow::Browse() {
  // It opens at the folder the web-root box names when that folder exists, and
  // otherwise in the working folder (left to Qt, it would open wherever it was last).
  const QString named = WebRootBox_->text();
  const QString start = !named.isEmpty() && QFileInfo(named).isDir() ? named : QDir::currentPath();
  const QString folder =
      QFileDialog::getExistingDirectory(this, FromGbk(kBrowseTitle), start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  Logic_->FolderChosen(GbkFolderName(QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString()));
}

void QtControlWindow::OpenPage() {
  // The URL box's text as it stands, also when the user edited it; a failure shows nothing.
  QDesktopServices::openUrl(QUrl(UrlBox_->text(), QUrl::TolerantMode));
}

void QtControlWindow::HideWindow() {
  // Without a notification area the window could not come back: there it is only minimized.
  if (QSystemTrayIcon::isSystemTrayAvailable() && Tray_) {
    hide();
    if (Beacon_) Beacon_->SetHidden(true);
  } else {
    // The desktop can restore a window before Qt reads back that it was minimized; Qt
    // then still takes it for minimized and ignores the next minimize. A window whose
    // button was just clicked is on screen, whatever Qt last read.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    showMinimized();
  }
}

void QtControlWindow::ShowWindow() {
  if (Beacon_) Beacon_->SetHidden(false);
  if (!isVisible() && windowHandle()) {
    // Qt leaves the "start minimized" hint of an earlier minimize on the window when the
    // desktop restores it, and a hidden window would come back minimized; passing
    // through the minimized state while hidden resets the hint.
    windowHandle()->setWindowStates(Qt::WindowMinimized);
    windowHandle()->setWindowStates(Qt::WindowNoState);
  }
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void QtControlWindow::keyPressEvent(QKeyEvent* event) {
  // A button passes on the Enter it does not take outside dialogs: it presses the
  // focused button, as Space does.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  auto* button = qobject_cast<QPushButton*>(focusWidget());
  if (enter && plain && button && button->isEnabled() && isAncestorOf(button)) {
    button->click();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void QtControlWindow::closeEvent(QCloseEvent* event) {
  if (Finished_ || !Logic_) {
    event->accept();
    return;
  }
  if (!Logic_->CloseRequest()) {
    event->ignore();
    return;
  }
  event->accept();
  Finished_ = true;
  Logic_->Destroyed();
  emit Closed();
}

}  // namespace lumivo
