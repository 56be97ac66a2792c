# Shared by the scripts that run a Windows program in a Wine prefix of their own.
# Source it after setting $work (a temporary folder the caller removes).

# own_wine_prefix: makes $work/wine this script's Wine prefix, a copy of the
# prepared one in $WINEPREFIX when there is one, else a new one; exits when a new
# one cannot be made. The caller's clean-up stops its Wine server.
own_wine_prefix() {
  local prepared=${WINEPREFIX:-}
  export WINEPREFIX=$work/wine WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -n "$prepared" ] && [ -d "$prepared" ]; then
    cp -a "$prepared" "$WINEPREFIX"
  else
    wine wineboot --init >"$work/wineboot.log" 2>&1 || { echo "the Wine prefix could not be made" >&2; exit 1; }
  fi
}
