#!/usr/bin/env bash
# Builds Lumivo for this Linux desktop and starts it. Installs what the build and
# the window need with apt-get when it is missing.
# Usage: scripts/run.sh   (LUMIVO_BUILD_ROOT names the build folder, default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

lumivo_need_packages cmake ninja-build g++ qt6-base-dev libicu-dev libxcb1-dev fonts-wqy-microhei \
  pkg-config libjpeg-dev libpng-dev libwebp-dev libheif-dev libgif-dev

build=${LUMIVO_BUILD_ROOT:-build}/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVO_TESTS=OFF >/dev/null
cmake --build "$build" --target lumivo
exec "$build/lumivo"
