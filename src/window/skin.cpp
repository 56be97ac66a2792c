#include "window/skin.h"

namespace lumivo {

void AttachSkin(int /*number*/) {}

}  // namespace lumivo
