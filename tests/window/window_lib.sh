# Shared by the window tests that drive the real program (the Qt one, or lumivo.exe
# under Wine) on a display of their own: their start-up and clean-up, over what
# tests/support/desktop.sh and wine_prefix.sh offer. Source it, then:
#   need_tools TOOL...      exits 77 (skipped) naming the first tool that is missing
#   window_test_begin NAME  makes $work (/tmp/lumivo-NAME.XXXXXX) and the clean-up on exit
# The clean-up ends the programs the script started ($again_pid, $app_pid, $tray_pid),
# then the Wine server of $work/wine when there is one, the window manager and the
# display; then runs window_test_undo when the script defined one, and removes $work.

window_lib_folder=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# need_tools TOOL...: exits 77 (skipped) when one of the tools is not installed.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# window_test_begin NAME: the script's temporary folder $work, what desktop.sh and
# wine_prefix.sh offer, and the clean-up on exit.
window_test_begin() {
  work=$(mktemp -d "/tmp/lumivo-$1.XXXXXX")
  . "$window_lib_folder/../support/desktop.sh"
  . "$window_lib_folder/../support/wine_prefix.sh"
  app_pid="" again_pid="" tray_pid=""
  trap window_test_end EXIT
}

window_test_end() {
  end_processes $again_pid $app_pid $tray_pid
  end_wine_prefix
  end_processes $wm_pid $xvfb_pid
  if declare -F window_test_undo >/dev/null; then window_test_undo; fi
  rm -rf "$work"
}
