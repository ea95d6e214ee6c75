#!/usr/bin/env bash
# Usage: screenshots.sh OUTPUT_DIR [FERROWRITE]
# Starts the real program on a display of its own, once in English and once in
# German, opens a hex file with the keyboard (Ctrl-O, the file name, Return),
# clicks into its dump and selects part of it with a mouse drag, and photographs
# the main window into OUTPUT_DIR/main-window-<language>.png. Then it makes an
# optimised copy (the tool bar's Optimize, Accept), quits with Ctrl-Q and
# photographs the question about the unsaved copy into
# OUTPUT_DIR/unsaved-<language>.png: in English it answers Cancel, quits again and
# discards; in German it saves the copy as OUTPUT_DIR/saved-de.hex, and the
# program ends.
# Each input is checked by its effect and sent again where it was lost; every
# wait has a limit (SCREENSHOT_LIMIT seconds for each step, default 20); a step
# that fails ends the script with its reason. Fails too when a picture does not
# show the dump or the program does not exit with 0. Needs Xvfb, xdotool,
# ImageMagick and srecord.
set -euo pipefail
out=$1
ferro=${2:-$(dirname "$0")/../build/release/tools/ferrowrite/source/ferrowrite}
limit=${SCREENSHOT_LIMIT:-20}
# What one try of an input may take to show its effect.
try_time=$(((limit + 5) / 6))
mkdir -p "$out"
work=$(mktemp -d)
xvfb=
pid=
lang=
# Keeps the script's status: nothing here fails it.
cleanup() {
  set +e
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    for _ in $(seq $((limit * 10))); do kill -0 "$xvfb" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "screenshots: $* ($lang)" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq $((limit * 20))); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || fail "Xvfb did not start within $limit s"
export DISPLAY=:$(cat "$work/display")

image="$work/demo image.hex"
srec_cat -generate 0 0x300 -repeat-string "Ferrowrite SPI memory image. " -o "$image" -intel 2>/dev/null

# xdotool within one try's time: a window that goes while it waits for it would keep
# it waiting for ever.
xdo() {
  timeout "$try_time" xdotool "$@"
}

# Whether the program runs: a crashed child stays a zombie until it is waited for.
running() {
  local state
  state=$(ps -o stat= -p "$pid" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}

# The visible window with this exact title; nothing when there is none.
window() {
  xdo search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}
shown() { [ -n "$(window "$1")" ]; }
gone() { ! shown "$1"; }
ended() { ! running; }

# Sends the input (the command after "--") until the effect (the command before it)
# holds, giving each try a sixth of the limit to show it; fails with what did not
# happen.
# act WHAT EFFECT... -- INPUT...
act() {
  local what=$1 effect=() end=$((SECONDS + limit)) try
  shift
  while [ "$1" != -- ]; do effect+=("$1"); shift; done
  shift
  while :; do
    "$@" || true
    try=$((SECONDS + try_time))
    while [ "$SECONDS" -lt "$try" ]; do
      "${effect[@]}" && return 0
      # The effect may be the end, which may have come after it was looked for.
      running || "${effect[@]}" || fail "the program ended before: $what"
      sleep 0.1
    done
    [ "$SECONDS" -lt "$end" ] || fail "$what did not happen within $limit s"
  done
}

# Keys to the window once it has the keyboard focus.
keys() {
  local target=$1
  shift
  xdo windowfocus --sync "$target" key --delay 30 "$@"
}

# A file dialog (500 x 300, the file name field in its second row from the bottom):
# a click there takes the keyboard focus, whatever is typed replaces the field's text.
type_file_name() {
  local dialog
  dialog=$(window "$1") && [ -n "$dialog" ] || return 1
  xdo windowfocus --sync "$dialog" mousemove --window "$dialog" 240 253 click 1 sleep 0.2 key ctrl+a
  xdo type --delay 5 "$2"
  xdo key Return
}

# Whether the picture of the main window shows the dump: the text area is white with
# some text on it, neither the empty grey of the window area nor a blank field.
photograph() {
  timeout "$try_time" import -window "$1" "$2" 2>/dev/null || return 1
  [ "$(convert "$2" -crop 560x180+40+130 -colorspace gray -threshold 90% -format '%[fx:mean>0.5 && mean<0.99]' info:)" = 1 ]
}

# Waits for the program's end within the limit; its exit status must be 0.
await_end() {
  local end=$((SECONDS + limit)) status=0
  while running; do
    [ "$SECONDS" -lt "$end" ] || fail "the program did not end within $limit s"
    sleep 0.1
  done
  wait "$pid" || status=$?
  pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
}

# $1 language code; then the titles in that language: the open dialog, the optimise
# dialog, the question, the save dialog; the position of the Optimize button on the
# tool bar; the mnemonics of the optimise dialog's Accept and of the question's Save,
# Discard and Cancel.
shoot() {
  lang=$1
  local open_title=$2 optimise_title=$3 question=$4 save_title=$5 optimise_x=$6 accept=$7 save=$8 discard=$9
  local cancel=${10}
  local home="$work/home-$lang"
  mkdir -p "$home/.foxrc/Orvanta GmbH"
  printf '[SETTINGS]\nlocale=%s\n' "$lang" >"$home/.foxrc/Orvanta GmbH/Ferrowrite"
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG HOME="$home" "$ferro" &
  pid=$!
  main=
  local end=$((SECONDS + limit))
  until main=$(window Ferrowrite) && [ -n "$main" ]; do
    running || fail "the program ended before its main window came"
    [ "$SECONDS" -lt "$end" ] || fail "no main window within $limit s"
    sleep 0.1
  done
  act "the open dialog" shown "$open_title" -- keys "$main" ctrl+o
  act "the file opened" gone "$open_title" -- type_file_name "$open_title" "$image"
  # A click into the dump gives it the focus, and a drag selects some of it.
  xdo mousemove --window "$main" 300 250 click 1 \
    mousemove --window "$main" 120 200 mousedown 1 sleep 0.2 \
    mousemove --window "$main" 420 260 sleep 0.2 mouseup 1 || true
  local picture="$out/main-window-$lang.png"
  act "a picture of the dump" photograph "$main" "$picture" -- sleep 0.2

  act "the optimise dialog" shown "$optimise_title" -- xdo mousemove --window "$main" "$optimise_x" 45 click 1
  act "the optimised copy" gone "$optimise_title" -- keys "$(window "$optimise_title")" "alt+$accept"
  act "the question before quitting" shown "$question" -- keys "$main" ctrl+q
  timeout "$try_time" import -window root "$out/unsaved-$lang.png" || fail "no picture of the question"
  if [ "$lang" = en ]; then
    act "the question's Cancel" gone "$question" -- keys "$(window "$question")" "alt+$cancel"
    act "the question again" shown "$question" -- keys "$main" ctrl+q
    act "the end after Discard" ended -- keys "$(window "$question")" "alt+$discard"
  else
    act "the save dialog" shown "$save_title" -- keys "$(window "$question")" "alt+$save"
    act "the end after the save" ended -- type_file_name "$save_title" "$out/saved-$lang.hex"
  fi
  await_end
  grep -qF "$image" "$home/.foxrc/Orvanta GmbH/Ferrowrite" || fail "the file did not open"
  echo "$picture"
}

shoot en "Open/load hex data file" "Hexfile optimization" "Unsaved data" "Save hex data as" 330 a s d c
shoot de "Hexdatei öffnen/laden" "Hexdatei-Optimierung" "Nicht gespeicherte Daten" "Hexdaten speichern unter" 420 b s v a
# The saved copy holds the image's bytes: no run of 0xFF was there to cut.
lang=de
cmp -s <(srec_cat "$image" -intel -o - -binary) <(srec_cat "$out/saved-de.hex" -intel -o - -binary) ||
  fail "the saved copy differs from the image"
