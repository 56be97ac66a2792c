# Shared by the scripts that drive lumivo.exe under Wine from the keyboard: finding
# a window, pressing keys in the program's window ($window) and starting the server
# from the port box. Source it after desktop.sh; the caller defines fail.

# The first visible window named $1 (a pattern), polled: a search that meets a window
# going away at that moment fails and is tried again.
find_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .; }

keys() {  # presses keys in the window, which has the keyboard
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key --delay 80 "$@"
  sleep 0.3
}

start_on() {  # types the port into the focused port box, then Tab to 启动 and Space
  keys End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  xdotool type --delay 50 "$1"
  keys Tab space
  wait_for 150 listening "$1" || fail "the server does not listen on $1"
}
