# Shared by the scripts that check the window 二维码 on the screen: reading its code
# back with zbarimg and measuring its modules. Source it after desktop.sh (for
# wait_for and $work); needs xwd, xwdtopnm, zbarimg and python3.

qr_picture=$(cd "$(dirname "${BASH_SOURCE[0]}")/../window" && pwd)/qr_picture.py

# check_shown_code WINDOW TEXT LEAST: whether the code that X window WINDOW shows reads
# TEXT, with modules of LEAST pixels or more and its quiet zone; says what it found
# when not. The picture is captured until zbarimg reads it, for it may not be drawn yet.
check_shown_code() {
  local window=$1 text=$2 least=$3 measured module zone
  capture_reads() {
    xwd -silent -id "$window" | xwdtopnm >"$work/code.pnm" 2>/dev/null &&
      [ "$(zbarimg -q --raw "$work/code.pnm" 2>/dev/null)" = "$text" ]
  }
  if ! wait_for 50 capture_reads; then
    echo "the code reads '$(zbarimg -q --raw "$work/code.pnm" 2>&1)', not '$text'" >&2
    return 1
  fi
  measured=$(python3 "$qr_picture" "$work/code.pnm")
  module=${measured% *} zone=${measured#* }
  if [ "$module" -lt "$least" ]; then
    echo "a module is $module pixels, less than $least" >&2
    return 1
  fi
  if [ "$zone" != quiet ]; then
    echo "the code has no quiet zone of 4 modules" >&2
    return 1
  fi
  echo "code read: $text ($module pixels a module)"
}
