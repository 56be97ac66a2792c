// The control window's menu bar as one table that every way of drawing the window
// builds from: the menus in order, and their items with texts (a "&" marks the
// keyboard letter), command ids, what each does and whether it carries a check.
#pragma once

#include <span>

#include "window/window_texts.h"

namespace lumivo {

// What choosing a menu item does; the window logic carries it out.
enum class MenuCommand { Instructions, About, ListFolders, AddressCode, PrivateAddress, AllowUploads };

// Command ids as the system's menus report them.
constexpr int kInstructionsItemId = 40001;  // 打开
constexpr int kAboutItemId = 40002;         // 关于
constexpr int kListFoldersItemId = 40003;   // 列出文件夹
constexpr int kQrCodeItemId = 40004;        // 二维码
constexpr int kPrivateAddressItemId = 40005;  // 私密地址
constexpr int kAllowUploadsItemId = 40006;    // 允许上传

struct MenuItem {
  const char* text;  // GBK
  int id;
  MenuCommand command;
  bool checkable;  // a check item, unchecked when the window is made
};

struct Menu {
  const char* title;  // GBK
  std::span<const MenuItem> items;
};

inline constexpr MenuItem kHelpItems[] = {{kHelpItem, kInstructionsItemId, MenuCommand::Instructions, false}};
inline constexpr MenuItem kAuthorItems[] = {{kAuthorItem, kAboutItemId, MenuCommand::About, false}};
inline constexpr MenuItem kShareItems[] = {
    {kListFoldersItem, kListFoldersItemId, MenuCommand::ListFolders, true},
    {kQrCodeItem, kQrCodeItemId, MenuCommand::AddressCode, false},
    {kPrivateAddressItem, kPrivateAddressItemId, MenuCommand::PrivateAddress, true},
    {kAllowUploadsItem, kAllowUploadsItemId, MenuCommand::AllowUploads, true},
};

// 使用说明, 作者E-mial, 共享(&S), left to right.
inline constexpr Menu kMenus[] = {
    {kHelpMenu, kHelpItems},
    {kAuthorMenu, kAuthorItems},
    {kShareMenu, kShareItems},
};

// The item of the menu bar with command id id; null when there is none.
constexpr const MenuItem* MenuItemWithId(int id) {
  for (const Menu& menu : kMenus) {
    for (const MenuItem& item : menu.items) {
      if (item.id == id) return &item;
    }
  }
  return nullptr;
}

}  // namespace lumivo
