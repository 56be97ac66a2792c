// The device names Windows reserves in every folder.
#include "base/device_names.h"

namespace lumivo {
namespace {

// Names Windows takes for devices in any folder, with any extension.
constexpr const char* kDeviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsDeviceName(const Text& name) {
  Text base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  for (const char* device : kDeviceNames) {
    if (base == device) return true;
  }
  if (base.size() >= 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)) {
    // COM1-COM9 and LPT1-LPT9, and the superscript-digit spellings Windows also takes.
    const Text tail = base.substr(3);
    if (tail.size() == 1 && tail[0] >= '0' && tail[0] <= '9') return true;
    if (tail.size() <= 2 && HasNonAscii(tail)) return true;
  }
  return false;
}

}  // namespace lumivo
