#!/usr/bin/env bash
# Builds what a user downloads into dist/: the Debian package
# lumivo_VERSION_ARCH.deb, the stripped Windows program lumivo.exe, and SHA256SUMS
# for both. The version is the project's version in CMakeLists.txt. Installs what
# the builds need with apt-get when it is missing.
# Usage: scripts/release.sh   (LUMIVO_BUILD_ROOT names the build folder, default:
# build; the builds are the test command's, so each reuses what the other built)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

lumivo_need_packages cmake ninja-build g++ googletest qt6-base-dev libicu-dev liblzma-dev python3 \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev file \
  pkg-config libjpeg-dev libpng-dev libwebp-dev libheif-dev libgif-dev

jobs=$(nproc)
root=${LUMIVO_BUILD_ROOT:-build}
dist=dist
rm -rf "$dist"
mkdir -p "$dist"

echo "== Debian package"
lumivo_configure "$root"/linux
cmake --build "$root"/linux -j "$jobs" --target lumivo SkinLib lumivo_icons lumivo_package_docs
(cd "$root"/linux && cpack -G DEB -B "$PWD/package" >/dev/null)
mv "$root"/linux/package/lumivo_*.deb "$dist"/

echo "== Windows program"
lumivo_configure "$root"/win -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
cmake --build "$root"/win -j "$jobs" --target lumivo
x86_64-w64-mingw32-strip -o "$dist"/lumivo.exe "$root"/win/lumivo.exe

(cd "$dist" && sha256sum lumivo_*.deb lumivo.exe >SHA256SUMS)
ls -l "$dist"
