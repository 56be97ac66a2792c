#!/usr/bin/env bash
# Builds Lumivo and runs every test: the Linux build, the same tests with
# AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests with
# ThreadSanitizer, the Windows build's tests under Wine, and a short run of each
# fuzz target (clang's libFuzzer), and the release: scripts/release.sh from the
# linux and win builds, and the checks of what it made.
# Usage: scripts/test.sh [linux|asan|tsan|win|release|fuzz ...]   (default: all six)
# LUMIVO_BUILD_ROOT names the folder the builds go to (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

lumivo_need_packages cmake ninja-build g++ googletest qt6-base-dev libxcb1-dev \
  g++-mingw-w64-x86-64-posix wine wine64 locales \
  liblzma-dev zbar-tools qrencode curl aria2 wget ffmpeg chromium python3 xvfb xauth xdotool x11-utils x11-apps netpbm openbox trayer \
  dbus at-spi2-core python3-pyatspi \
  fonts-wqy-microhei qt6-translations-l10n tesseract-ocr tesseract-ocr-chi-sim iproute2 procps desktop-file-utils \
  lintian dpkg-dev file xclip libcap2-bin util-linux passwd binutils-mingw-w64-x86-64 \
  devscripts appstream man-db weston qt6-wayland \
  clang-14 libclang-rt-14-dev

jobs=$(nproc)
root=${LUMIVO_BUILD_ROOT:-build}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(linux asan tsan win release fuzz)

configure() {  # configure DIR [cmake args...]
  lumivo_configure "$@"
  cmake --build "$1" -j "$jobs"
}

# gcc's ThreadSanitizer cannot map its shadow memory on kernels with the
# widest address randomisation; running without randomisation avoids that.
no_aslr() { setarch "$(uname -m)" -R "$@"; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

wine_up() {
  WINEPREFIX=$(mktemp -d /tmp/lumivo-wine.XXXXXX)
  export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine takes its ANSI code page from the locale: a Chinese one gives code page
  # 936 (GBK), the code page the program's texts are written in.
  mkdir -p "$WINEPREFIX/locale"
  localedef -i zh_CN -f UTF-8 "$WINEPREFIX/locale/zh_CN.UTF-8" >/dev/null 2>&1 || true
  export LOCPATH="$WINEPREFIX/locale" LANG=zh_CN.UTF-8
  wineserver -p
  wine wineboot --init >/dev/null 2>&1 || true
}
wine_down() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k || true
    wineserver -w || true
    rm -rf "$WINEPREFIX"
  fi
}
trap wine_down EXIT

for b in "${builds[@]}"; do
  echo "== $b"
  case $b in
    linux)
      configure "$root"/linux
      ctest --test-dir "$root"/linux --output-on-failure -j "$jobs" -LE release ;;
    asan)
      configure "$root"/asan -DLUMIVO_SANITIZE=address
      ctest --test-dir "$root"/asan --output-on-failure -j "$jobs" -LE nosanitize ;;
    tsan)
      configure "$root"/tsan -DLUMIVO_SANITIZE=thread -DLUMIVO_WINDOW=OFF
      no_aslr ctest --test-dir "$root"/tsan --output-on-failure -j "$jobs" -L concurrency ;;
    win)
      configure "$root"/win -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake"
      wine_up
      ctest --test-dir "$root"/win --output-on-failure -j "$jobs"
      wine_down; unset WINEPREFIX LOCPATH LANG ;;
    release)
      LUMIVO_BUILD_ROOT=$root bash scripts/release.sh
      wine_up
      ctest --test-dir "$root"/linux --output-on-failure -j "$jobs" -L release
      wine_down; unset WINEPREFIX LOCPATH LANG ;;
    fuzz)
      CC=clang-14 CXX=clang++-14 configure "$root"/fuzz -DLUMIVO_FUZZ=ON -DLUMIVO_WINDOW=OFF
      ctest --test-dir "$root"/fuzz --output-on-failure -j "$jobs" -L fuzz ;;
    *) echo "unknown build: $b" >&2; exit 2 ;;
  esac
done
echo "all builds passed"
