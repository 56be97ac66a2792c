#!/usr/bin/env bash
# Builds Lumivo and runs every test: the Linux build, the same tests with
# AddressSanitizer + UndefinedBehaviorSanitizer (less those labelled "nosanitize",
# which look only at what the window shows), the concurrency tests with
# ThreadSanitizer, the Windows build's tests under Wine, and a short run of each
# fuzz target (clang's libFuzzer), and the release: scripts/release.sh from the
# linux and win builds, and the checks of what it made. While one step's tests
# run, the next step's build compiles in the background.
# Usage: scripts/test.sh [linux|asan|tsan|win|release|fuzz ...]   (default: all six)
# LUMIVO_BUILD_ROOT names the folder the builds go to (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh

lumivo_need_packages cmake ninja-build g++ googletest qt6-base-dev libicu-dev libxcb1-dev \
  g++-mingw-w64-x86-64-posix wine wine64 locales \
  liblzma-dev zbar-tools qrencode curl aria2 wget ffmpeg p7zip-full unzip chromium python3 xvfb xauth xdotool x11-utils x11-apps netpbm openbox trayer \
  dbus at-spi2-core python3-pyatspi \
  fonts-wqy-microhei qt6-translations-l10n tesseract-ocr tesseract-ocr-chi-sim iproute2 procps desktop-file-utils \
  lintian dpkg-dev file xclip libcap2-bin util-linux passwd binutils-mingw-w64-x86-64 \
  devscripts appstream man-db weston qt6-wayland \
  clang-14 libclang-rt-14-dev \
  pkg-config libjpeg-dev libpng-dev libwebp-dev libheif-dev libgif-dev imagemagick libimage-exiftool-perl libheif-examples
# Node.js and npm run the tests' browser and upload clients; a machine that has its
# own Node.js keeps it (Debian's npm would replace it).
command -v node >/dev/null || lumivo_need_packages nodejs
command -v npm >/dev/null || lumivo_need_packages npm

jobs=$(nproc)
root=${LUMIVO_BUILD_ROOT:-build}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(linux asan tsan win release fuzz)

configure() {  # configure DIR [cmake args...]
  lumivo_configure "$@"
  cmake --build "$1" -j "$jobs"
}

# build STEP: configures and compiles the build the step's tests run in.
build() {
  case $1 in
    linux) configure "$root"/linux ;;
    asan) configure "$root"/asan -DLUMIVO_SANITIZE=address ;;
    tsan) configure "$root"/tsan -DLUMIVO_SANITIZE=thread -DLUMIVO_WINDOW=OFF ;;
    win) configure "$root"/win -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" ;;
    fuzz) CC=clang-14 CXX=clang++-14 configure "$root"/fuzz -DLUMIVO_FUZZ=ON -DLUMIVO_WINDOW=OFF ;;
  esac
}

# Most tests wait (on Wine, on displays, on the server's time limits) and leave the
# cores idle, so the next step's build compiles beside them at the lowest priority:
# it takes only the time the tests leave over and barely slows them.
ahead=""      # the step whose build compiles in the background
ahead_pid=""
ahead_log=""
built=" "     # the steps whose build is done
# build_ahead I: starts the build of the first step after the I-th that compiles and is not built.
build_ahead() {
  local s
  [ -z "$ahead" ] || return 0
  for s in "${builds[@]:$(( $1 + 1 ))}"; do
    case $s in release) continue ;; esac
    case $built in *" $s "*) continue ;; esac
    ahead=$s
    ahead_log=$(mktemp /tmp/lumivo-build-ahead.XXXXXX)
    # A process group of its own, so that stopping it stops the compilers too.
    set -m
    (renice -n 19 -p "$BASHPID" >/dev/null; build "$s") </dev/null >"$ahead_log" 2>&1 &
    ahead_pid=$!
    set +m
    return 0
  done
}
# build_now STEP: the step's build, from the background build when it compiles there.
build_now() {
  if [ "$ahead" = "$1" ]; then
    local code=0
    wait "$ahead_pid" || code=$?
    cat "$ahead_log"
    rm -f "$ahead_log"
    ahead="" ahead_pid="" ahead_log=""
    [ "$code" -eq 0 ] || { echo "the $1 build failed" >&2; exit "$code"; }
  else
    build "$1"
  fi
  built="$built$1 "
}
stop_ahead() {
  if [ -n "$ahead_pid" ]; then
    kill -- -"$ahead_pid" 2>/dev/null || true
    wait "$ahead_pid" 2>/dev/null || true
    rm -f "$ahead_log"
  fi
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
trap 'stop_ahead; wine_down' EXIT

for b in "${builds[@]}"; do
  case $b in
    linux|asan|tsan|win|release|fuzz) ;;
    *) echo "unknown build: $b" >&2; exit 2 ;;
  esac
done

for i in "${!builds[@]}"; do
  b=${builds[$i]}
  echo "== $b"
  if [ "$b" = release ]; then
    LUMIVO_BUILD_ROOT=$root bash scripts/release.sh
  else
    build_now "$b"
  fi
  build_ahead "$i"
  case $b in
    linux)
      ctest --test-dir "$root"/linux --output-on-failure -j "$jobs" -LE release ;;
    asan)
      ctest --test-dir "$root"/asan --output-on-failure -j "$jobs" -LE nosanitize ;;
    tsan)
      no_aslr ctest --test-dir "$root"/tsan --output-on-failure -j "$jobs" -L concurrency ;;
    win)
      wine_up
      ctest --test-dir "$root"/win --output-on-failure -j "$jobs"
      wine_down; unset WINEPREFIX LOCPATH LANG ;;
    release)
      wine_up
      ctest --test-dir "$root"/linux --output-on-failure -j "$jobs" -L release
      wine_down; unset WINEPREFIX LOCPATH LANG ;;
    fuzz)
      ctest --test-dir "$root"/fuzz --output-on-failure -j "$jobs" -L fuzz ;;
  esac
done
echo "all builds passed"
