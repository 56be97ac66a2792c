// Whether a file name is one Windows takes for a device, so that names meant for both
// systems can avoid it.
#pragma once

#include "base/gbk_text.h"

namespace lumivo {

// True when name (with any extension and spaces before it) names a Windows device.
bool IsDeviceName(const Text& name);

}  // namespace lumivo
