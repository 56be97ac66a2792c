#!/usr/bin/env bash
# The Windows build's address choice under Wine, on adapters and routes this test
# makes in network namespaces of its own: Wine answers the IP Helper calls from
# the namespace it runs in, so each case gets its own namespace and its own start
# of the Wine server there. Nothing is sent on any adapter.
# Usage: local_address_wine_test.sh PATH/TO/lumivo_local_address.exe
# Needs root for the namespaces; exits 77 (skipped) without it or without Wine.
set -euo pipefail

probe=$1

for tool in wine wineserver ip; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "skipped: network namespaces need root"; exit 77; }

work=$(mktemp -d /tmp/lumivo-addr-wine.XXXXXX)
. "$(dirname "$0")/../support/wine_prefix.sh"
namespace="lumivo-addr-wine-$$"
cleanup() {
  if [ -d "$work/wine" ]; then
    WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    WINEPREFIX=$work/wine wineserver -w 2>/dev/null || true
  fi
  ip netns del "$namespace" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$namespace" 2>/dev/null || { echo "skipped: cannot make network namespaces here"; exit 77; }
ip netns del "$namespace"

own_wine_prefix
# A new prefix leaves its Wine server running outside the namespaces; it must end first.
wineserver -w

# An uplink like a wired card (a veth pair, both ends up, 192.0.2.2 on "eth") and a
# bridge like a container engine's, made after it.
uplink=("link add eth type veth peer name lan" "link set eth up" "link set lan up" "addr add 192.0.2.2/24 dev eth")
bridge=("link add docker0 type bridge" "addr add 172.17.0.1/16 dev docker0" "link set docker0 up")
link_local=("link add br0 type bridge" "addr add 169.254.10.20/16 dev br0" "link set br0 up")
default_route=("route add default via 192.0.2.1 dev eth")

failures=0
# check WHAT EXPECTED STEP...: makes a fresh namespace with the steps (arguments of
# `ip -n NAMESPACE`), runs the probe in it and compares what it prints.
check() {
  local what=$1 expected=$2 step got
  shift 2
  ip netns add "$namespace"
  for step in "$@"; do
    # shellcheck disable=SC2086  # each step is a list of words
    ip -n "$namespace" $step || { echo "FAIL $what: ip $step" >&2; failures=$((failures + 1)); ip netns del "$namespace"; return; }
  done
  # The Wine server and its services start inside the namespace, so they see its adapters.
  got=$(ip netns exec "$namespace" wine "$probe" 2>"$work/table" | tr -d '\r') || got="(the probe failed: $got)"
  wineserver -k 2>/dev/null || true
  wineserver -w
  ip netns del "$namespace"
  if [ "$got" = "$expected" ]; then
    echo "ok   $what: $got"
  else
    echo "FAIL $what: got '$got', expected '$expected'; the adapters Wine listed:" >&2
    cat "$work/table" >&2
    failures=$((failures + 1))
  fi
}

check "default route through the uplink, a container bridge after it" 192.0.2.2 \
  "${uplink[@]}" "${default_route[@]}" "${bridge[@]}"
check "an adapter with only a link-local address after the uplink" 192.0.2.2 \
  "${uplink[@]}" "${link_local[@]}"
check "no default route: the last adapter with a usable address" 172.17.0.1 \
  "${uplink[@]}" "${bridge[@]}"
# No network: loopback alone is up, and Wine lists no adapter of its own.
check "only loopback: no address (the window then shows 127.0.0.1)" "" "link set lo up"

[ "$failures" = 0 ] || exit 1
