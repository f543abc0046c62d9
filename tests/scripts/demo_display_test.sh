#!/usr/bin/env bash
# scripts/demo's choice of display: an unreachable DISPLAY is said so and gives way to Xvfb,
# a display that answers is used, no display at all means Xvfb.
set -uo pipefail
cd "$(dirname "$0")/../.."
failures=0
check() { # name, expected use_xvfb, expected text in the output ("" for none), env...
  local name=$1 want=$2 text=$3
  shift 3
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" bash -c \
    '. scripts/demo-display; choose_display; echo "use_xvfb=$use_xvfb DISPLAY=${DISPLAY:-}"')
  if ! grep -q "use_xvfb=$want" <<<"$out" || { [ -n "$text" ] && ! grep -q "$text" <<<"$out"; } ||
     { [ -z "$text" ] && grep -q "cannot be reached" <<<"$out"; }; then
    echo "FAIL: $name"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# A display number nobody serves.
n=150
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
check "an unreachable display is said so and Xvfb takes over" 1 "the display :$n cannot be reached" DISPLAY=":$n"
check "no display at all means Xvfb" 1 ""
check "the offscreen platform needs no display" 0 "" QT_QPA_PLATFORM=offscreen DISPLAY=":$n"

Xvfb ":$n" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
check "a display that answers is used" 0 "" DISPLAY=":$n"
exit $((failures > 0))
