// The program's icon, drawn at start-up: a sun over a blue tile, in every size
// the window frame, the taskbar and the notification area ask for.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace lumivo {

// The square sizes the icon holds, in pixels.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 72, 96, 128};

// The icon with one image of each size in kIconSizes.
QIcon AppIcon();

// One image of the icon, drawn for size pixels square (any size, not only kIconSizes).
QPixmap AppIconImage(int size);

}  // namespace lumivo
