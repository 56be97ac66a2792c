#!/usr/bin/env bash
# Draws the control window in every skin off screen and writes the pictures the
# design page shows: docs/screenshot-skin9-linux.png and the contact sheet docs/skins.png.
# LUMIVO_BUILD_ROOT names the folder the build goes to (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
lumivo_need_packages cmake ninja-build g++ qt6-base-dev libicu-dev libxcb1-dev liblzma-dev fonts-wqy-microhei
dir=${LUMIVO_BUILD_ROOT:-build}/linux
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target lumivo_skin_shot
"$dir"/lumivo_skin_shot docs/screenshot-skin9-linux.png docs/skins.png
echo "written: docs/screenshot-skin9-linux.png docs/skins.png"
