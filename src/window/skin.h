// The window's skin. The look is not built yet: AttachSkin keeps its place as the
// first step of the window's creation and does nothing for now.
#pragma once

namespace lumivo {

// The skin package the window is drawn in.
constexpr int kWindowSkin = 9;

// Puts skin package `number` on the control window; a placeholder that does nothing yet.
void AttachSkin(int number);

}  // namespace lumivo
