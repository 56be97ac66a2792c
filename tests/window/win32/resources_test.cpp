// The program's resources, which the tests carry too: the icon's eight images,
// the version information and the manifest.
#include <windows.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "lumivo_version.h"
#include "window/win32/control_window.h"

namespace lumivo {
namespace {

// A resource's bytes in this module; empty when it is missing.
std::string ResourceBytes(LPCWSTR name, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return std::string();
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return std::string();
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(ResourcesTest, TheIconHoldsEightSizesIn32BitColour) {
  const std::string group = ResourceBytes(MAKEINTRESOURCEW(kIconResourceId), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(group.size(), 6u + count * sizeof(IconGroupEntry));
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const IconGroupEntry*>(group.data() + 6 + i * sizeof(IconGroupEntry));
    EXPECT_EQ(entry->width, entry->height);
    EXPECT_EQ(entry->bitCount, 32);
    sizes.insert(entry->width);
    // Each image the group names is there, of the length it announces.
    const std::string image = ResourceBytes(MAKEINTRESOURCEW(entry->id), MAKEINTRESOURCEW(3));  // RT_ICON
    ASSERT_EQ(image.size(), entry->bytes);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 72, 96, 128}));
  // The system picks the image of the size it asks for.
  HICON icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResourceId), IMAGE_ICON,
                                             72, 72, LR_DEFAULTCOLOR));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof(colour), &colour);
  EXPECT_EQ(colour.bmWidth, 72);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icon);
}

TEST(ResourcesTest, VersionInformationNamesTheProgram) {
  const std::string version = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
  ASSERT_FALSE(version.empty());
  const auto* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(
      version.data() + version.find(std::string("\xBD\x04\xEF\xFE", 4)));  // the fixed part's signature
  ASSERT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The project's version, as the build wrote it for the resources.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), LUMIVO_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), LUMIVO_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), LUMIVO_VERSION_PATCH);
  EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), LUMIVO_VERSION_MAJOR);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const std::wstring wide(reinterpret_cast<const wchar_t*>(version.data()), version.size() / sizeof(wchar_t));
  EXPECT_NE(wide.find(L"lumivo.exe"), std::wstring::npos);
  const std::string text = LUMIVO_VERSION_TEXT;
  EXPECT_NE(wide.find(std::wstring(text.begin(), text.end())), std::wstring::npos) << text;
  EXPECT_NE(wide.find(L"LumivoV3.2"), std::wstring::npos);
}

TEST(ResourcesTest, TheManifestAsksForCommonControls6DpiAwarenessAndNoElevation) {
  const std::string manifest = ResourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_FALSE(manifest.empty());
  for (const char* part : {"Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "PerMonitorV2",
                           "true/pm", "level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace lumivo
