// The control window's texts (GBK, as the engine holds them) and the places of
// its controls, shared by every way of drawing the window.
#pragma once

#include <cstddef>
#include <iterator>

namespace lumivo {

constexpr char kWindowCaption[] = "LumivoV3.2";
// 信息：
constexpr char kMessageCaption[] = "\xD0\xC5\xCF\xA2\xA3\xBA";
// 请选择网站的目录：
constexpr char kBrowseTitle[] = "\xC7\xEB\xD1\xA1\xD4\xF1\xCD\xF8\xD5\xBE\xB5\xC4\xC4\xBF\xC2\xBC\xA3\xBA";
constexpr char kInitialPort[] = "80";
// 所选目录的路径含有不能表示的字符,不能用作网址路径! (a chosen folder the engine's GBK cannot name)
constexpr char kUnnamableFolderText[] =
    "\xCB\xF9\xD1\xA1\xC4\xBF\xC2\xBC\xB5\xC4\xC2\xB7\xBE\xB6\xBA\xAC\xD3\xD0\xB2\xBB\xC4\xDC\xB1\xED"
    "\xCA\xBE\xB5\xC4\xD7\xD6\xB7\xFB,\xB2\xBB\xC4\xDC\xD3\xC3\xD7\xF7\xCD\xF8\xD6\xB7\xC2\xB7\xBE\xB6!";
// 网址路径是空的,请用浏览选择网站的目录! (Start with an empty web-root box)
constexpr char kEmptyWebRootText[] =
    "\xCD\xF8\xD6\xB7\xC2\xB7\xBE\xB6\xCA\xC7\xBF\xD5\xB5\xC4,\xC7\xEB\xD3\xC3\xE4\xAF\xC0\xC0"
    "\xD1\xA1\xD4\xF1\xCD\xF8\xD5\xBE\xB5\xC4\xC4\xBF\xC2\xBC!";
// 服务器正在工作,确定要退出? (closing the window while serving), OK and Cancel
constexpr char kConfirmExitText[] =
    "\xB7\xFE\xCE\xF1\xC6\xF7\xD5\xFD\xD4\xDA\xB9\xA4\xD7\xF7,\xC8\xB7\xB6\xA8\xD2\xAA\xCD\xCB\xB3\xF6?";
// 找不到网址路径中的目录,请用浏览选择网站的目录! (Start with a web root that is no folder)
constexpr char kMissingWebRootText[] =
    "\xD5\xD2\xB2\xBB\xB5\xBD\xCD\xF8\xD6\xB7\xC2\xB7\xBE\xB6\xD6\xD0\xB5\xC4\xC4\xBF\xC2\xBC,"
    "\xC7\xEB\xD3\xC3\xE4\xAF\xC0\xC0\xD1\xA1\xD4\xF1\xCD\xF8\xD5\xBE\xB5\xC4\xC4\xBF\xC2\xBC!";

// Menus: 使用说明 → 打开, 作者E-mial → 关于.
constexpr char kHelpMenu[] = "\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7";
constexpr char kHelpItem[] = "\xB4\xF2\xBF\xAA";
constexpr char kAuthorMenu[] = "\xD7\xF7\xD5\xDF" "E-mial";
constexpr char kAuthorItem[] = "\xB9\xD8\xD3\xDA";
// Menu 共享(&S) → 列出文件夹(&L), 二维码(&Q), 私密地址(&P), 允许上传(&U).
constexpr char kShareMenu[] = "\xB9\xB2\xCF\xED(&S)";
constexpr char kListFoldersItem[] = "\xC1\xD0\xB3\xF6\xCE\xC4\xBC\xFE\xBC\xD0(&L)";
constexpr char kQrCodeItem[] = "\xB6\xFE\xCE\xAC\xC2\xEB(&Q)";
constexpr char kPrivateAddressItem[] = "\xCB\xBD\xC3\xDC\xB5\xD8\xD6\xB7(&P)";
constexpr char kAllowUploadsItem[] = "\xD4\xCA\xD0\xED\xC9\xCF\xB4\xAB(&U)";
// Client log lines of the private address: 已生成新的私密地址 (a new key: the old
// address opens nothing now), 私密地址已关闭 (the plain address serves again), and
// 不能生成私密地址,不接受任何请求 (the system gave no random bytes: nothing is served).
constexpr char kNewKeyText[] = "\xD2\xD1\xC9\xFA\xB3\xC9\xD0\xC2\xB5\xC4\xCB\xBD\xC3\xDC\xB5\xD8\xD6\xB7";
constexpr char kKeyDroppedText[] = "\xCB\xBD\xC3\xDC\xB5\xD8\xD6\xB7\xD2\xD1\xB9\xD8\xB1\xD5";
constexpr char kNoKeyText[] =
    "\xB2\xBB\xC4\xDC\xC9\xFA\xB3\xC9\xCB\xBD\xC3\xDC\xB5\xD8\xD6\xB7,"
    "\xB2\xBB\xBD\xD3\xCA\xDC\xC8\xCE\xBA\xCE\xC7\xEB\xC7\xF3";
// 请看说明
constexpr char kInstructionsText[] = "\xC7\xEB\xBF\xB4\xCB\xB5\xC3\xF7";
// 作者: Lumivo 开发组 / 邮箱: lumivo@example.org
constexpr char kAboutText[] =
    "\xD7\xF7\xD5\xDF: Lumivo \xBF\xAA\xB7\xA2\xD7\xE9\r\n\xD3\xCA\xCF\xE4: lumivo@example.org";
// 二维码: the caption of the window showing the address as a QR code.
constexpr char kQrWindowCaption[] = "\xB6\xFE\xCE\xAC\xC2\xEB";
// 网址太长,不能显示成二维码! (a URL box text past what a QR code holds)
constexpr char kAddressTooLongText[] =
    "\xCD\xF8\xD6\xB7\xCC\xAB\xB3\xA4,\xB2\xBB\xC4\xDC\xCF\xD4\xCA\xBE\xB3\xC9\xB6\xFE\xCE\xAC\xC2\xEB!";
// 未找到网络,此网址只能在本机打开: no network adapter has an address, so the URL box
// shows this computer's own, which no phone can open; the client log and the window
// 二维码 say so.
constexpr char kNoNetworkText[] =
    "\xCE\xB4\xD5\xD2\xB5\xBD\xCD\xF8\xC2\xE7,\xB4\xCB\xCD\xF8\xD6\xB7\xD6\xBB\xC4\xDC\xD4\xDA"
    "\xB1\xBE\xBB\xFA\xB4\xF2\xBF\xAA";
// Pixels a module of the QR window's code at 100 % display scale: a phone's camera
// reads it from an arm's length.
constexpr int kQrModulePixels = 5;
// The side, quiet zone included, up to which a small code is drawn larger.
constexpr int kQrLeastPictureSide = 240;

// The window's outer size and where a control sits: pixels from the top-left
// corner of its container's client area.
constexpr int kWindowWidth = 374;
constexpr int kWindowHeight = 252;

enum class Container { Window, GroupBox };
enum class ControlKind { GroupBox, Label, LineEdit, Button, MultiLineEdit };

struct ControlPlace {
  const char* name;     // the control's name, GBK
  ControlKind kind;
  Container container;
  int x, y, width, height;
  const char* text;     // initial text, GBK
  bool shown;
};

// 分组框1 标签1 编辑框1 按钮1 按钮2 按钮5 标签2 编辑框2 按钮3 标签3 编辑框3 按钮4
// 编辑框4 标签4 编辑框6, in this order.
constexpr ControlPlace kControls[] = {
    {"\xB7\xD6\xD7\xE9\xBF\xF2" "1", ControlKind::GroupBox, Container::Window, 8, 0, 352, 200, "", true},
    // 网址端口:
    {"\xB1\xEA\xC7\xA9" "1", ControlKind::Label, Container::GroupBox, 16, 16, 56, 22,
     "\xCD\xF8\xD6\xB7\xB6\xCB\xBF\xDA:", true},
    {"\xB1\xE0\xBC\xAD\xBF\xF2" "1", ControlKind::LineEdit, Container::GroupBox, 80, 16, 50, 22, kInitialPort, true},
    // 启动
    {"\xB0\xB4\xC5\xA5" "1", ControlKind::Button, Container::GroupBox, 152, 16, 55, 22, "\xC6\xF4\xB6\xAF", true},
    // 停止
    {"\xB0\xB4\xC5\xA5" "2", ControlKind::Button, Container::GroupBox, 216, 16, 55, 22, "\xCD\xA3\xD6\xB9", true},
    // 托盘
    {"\xB0\xB4\xC5\xA5" "5", ControlKind::Button, Container::Window, 296, 16, 56, 22, "\xCD\xD0\xC5\xCC", true},
    // 网址路径:
    {"\xB1\xEA\xC7\xA9" "2", ControlKind::Label, Container::GroupBox, 16, 48, 56, 22,
     "\xCD\xF8\xD6\xB7\xC2\xB7\xBE\xB6:", true},
    {"\xB1\xE0\xBC\xAD\xBF\xF2" "2", ControlKind::LineEdit, Container::GroupBox, 80, 48, 184, 22, "", true},
    // 浏览
    {"\xB0\xB4\xC5\xA5" "3", ControlKind::Button, Container::Window, 296, 48, 56, 22, "\xE4\xAF\xC0\xC0", true},
    // 获得网址:
    {"\xB1\xEA\xC7\xA9" "3", ControlKind::Label, Container::GroupBox, 16, 80, 56, 22,
     "\xBB\xF1\xB5\xC3\xCD\xF8\xD6\xB7:", true},
    {"\xB1\xE0\xBC\xAD\xBF\xF2" "3", ControlKind::LineEdit, Container::GroupBox, 80, 80, 184, 22, "", true},
    // 打开网页
    {"\xB0\xB4\xC5\xA5" "4", ControlKind::Button, Container::Window, 296, 80, 56, 22,
     "\xB4\xF2\xBF\xAA\xCD\xF8\xD2\xB3", true},
    {"\xB1\xE0\xBC\xAD\xBF\xF2" "4", ControlKind::MultiLineEdit, Container::GroupBox, 80, 112, 256, 32, "", false},
    // 信息表:
    {"\xB1\xEA\xC7\xA9" "4", ControlKind::Label, Container::GroupBox, 16, 136, 48, 24, "\xD0\xC5\xCF\xA2\xB1\xED:", true},
    {"\xB1\xE0\xBC\xAD\xBF\xF2" "6", ControlKind::MultiLineEdit, Container::Window, 88, 112, 256, 72, "", true},
};

// Names of the controls the window's code works with, GBK.
constexpr const char* kGroupBoxName = kControls[0].name;
constexpr const char* kPortBoxName = kControls[2].name;
constexpr const char* kStartButtonName = kControls[3].name;
constexpr const char* kStopButtonName = kControls[4].name;
constexpr const char* kTrayButtonName = kControls[5].name;
constexpr const char* kWebRootBoxName = kControls[7].name;
constexpr const char* kBrowseButtonName = kControls[8].name;
constexpr const char* kUrlBoxName = kControls[10].name;
constexpr const char* kOpenPageButtonName = kControls[11].name;
constexpr const char* kRequestLogName = kControls[12].name;
constexpr const char* kClientLogName = kControls[14].name;

// Each label names the box that follows it here: screen readers read the label as
// the box's name, and on Windows they find it as the window just before the box.
constexpr bool LabelsPrecedeTheirBoxes() {
  for (const ControlPlace& place : kControls) {
    const auto at = static_cast<std::size_t>(&place - kControls);
    if (place.kind != ControlKind::Label) continue;
    if (at + 1 >= std::size(kControls)) return false;
    const ControlKind next = kControls[at + 1].kind;
    if (next != ControlKind::LineEdit && next != ControlKind::MultiLineEdit) return false;
  }
  return true;
}
static_assert(LabelsPrecedeTheirBoxes());

// The short names screen readers give the port box's arrows: 增加, 减少.
constexpr char kUpArrowName[] = "\xD4\xF6\xBC\xD3";
constexpr char kDownArrowName[] = "\xBC\xF5\xC9\xD9";

// Keyboard focus order: 编辑框1 按钮1 按钮2 按钮5 编辑框2 按钮3 编辑框3 按钮4 编辑框6.
constexpr const char* kTabOrder[] = {kPortBoxName,   kStartButtonName, kStopButtonName,
                                     kTrayButtonName, kWebRootBoxName, kBrowseButtonName,
                                     kUrlBoxName,    kOpenPageButtonName, kClientLogName};

// The port box's arrow pair stands against its right edge, as high as the box.
constexpr int kArrowsWidth = 18;

}  // namespace lumivo
