#!/usr/bin/env bash
# Usage: screenshots.sh OUTPUT_DIR [FERROWRITE]
# Starts the real program on a display of its own, once in English and once in
# German, opens a hex file with the keyboard (Ctrl-O, the file name, Return),
# clicks into its dump and selects part of it with a mouse drag, photographs the
# main window into OUTPUT_DIR/main-window-<language>.png and quits with Ctrl-Q.
# Fails when a window does not come, the program ends early or does not exit
# with 0. Needs Xvfb, xdotool, ImageMagick and srecord.
set -euo pipefail
out=$1
ferro=${2:-$(dirname "$0")/../build/release/tools/ferrowrite/source/ferrowrite}
mkdir -p "$out"
work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

image="$work/demo image.hex"
srec_cat -generate 0 0x300 -repeat-string "Ferrowrite SPI memory image. " -o "$image" -intel 2>/dev/null

# Waits up to 20 s for a viewable window with this exact title; prints its id.
await_window() {
  timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1
}

# Whether the process runs: a crashed child stays a zombie until it is waited for.
running() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}

# $1 language code, $2 the open dialog's title in that language.
shoot() {
  local lang=$1 dialog_title=$2 home="$work/home-$1"
  mkdir -p "$home/.foxrc/Orvanta GmbH"
  printf '[SETTINGS]\nlocale=%s\n' "$lang" >"$home/.foxrc/Orvanta GmbH/Ferrowrite"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG HOME="$home" "$ferro" &
  local pid=$!
  local main dialog
  main=$(await_window Ferrowrite) || true
  [ -n "$main" ] || { echo "screenshots: no main window ($lang)" >&2; kill "$pid"; return 1; }
  xdotool windowfocus --sync "$main" key ctrl+o
  dialog=$(await_window "$dialog_title") || true
  [ -n "$dialog" ] || { echo "screenshots: no open dialog ($lang)" >&2; kill "$pid"; return 1; }
  # The dialog is 500 x 300 with the file name field in its second row from
  # the bottom; a click puts the keyboard focus there.
  xdotool windowfocus --sync "$dialog" mousemove --window "$dialog" 240 253 click 1
  xdotool type --delay 2 "$image"
  xdotool key Return
  # The dialog goes and the hex dump fills.
  for _ in $(seq 100); do xdotool search --onlyvisible --name "^$dialog_title\$" >/dev/null || break; sleep 0.05; done
  sleep 1
  # A click into the dump gives it the focus, and a drag selects some of it.
  xdotool mousemove --window "$main" 300 250 click 1 \
    mousemove --window "$main" 120 200 mousedown 1 sleep 0.2 \
    mousemove --window "$main" 420 260 sleep 0.2 mouseup 1 || true
  sleep 0.5
  running "$pid" || { echo "screenshots: a click into the dump ended the program ($lang)" >&2; return 1; }
  import -window "$main" "$out/main-window-$lang.png"
  xdotool windowfocus --sync "$main" key ctrl+q
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { echo "screenshots: exit status $status ($lang)" >&2; return 1; }
  grep -qF "$image" "$home/.foxrc/Orvanta GmbH/Ferrowrite" ||
    { echo "screenshots: the file did not open ($lang)" >&2; return 1; }
  echo "$out/main-window-$lang.png"
}

shoot en "Open/load hex data file"
shoot de "Hexdatei öffnen/laden"
