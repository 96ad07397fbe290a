#!/bin/bash
# The window changes size under the shell. tmux brings rows back from its scrollback as the
# window grows and pushes its top rows there as it shrinks: the picture lands on its own rows,
# the earlier lines stay above it in order, no stale copy of it stays below, and the
# scrollback keeps every earlier line once.
. "$(dirname "$0")/lib.sh"
cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"
ROWS=24 start
keys "seq -f 'earlier-%g' 40" Enter
wait_for "earlier-40"
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
keys "echo in-the-shell" Enter
wait_rows 2 "in-the-shell"
wait_prompt

history() { tmux -L "$SOCK" capture-pane -p -S - -t t; }
# every earlier line once in the scrollback and the pane, in order; the shell's output once
lines_kept() {
  local got
  got=$(history | grep -x 'earlier-[0-9]*' | tr '\n' ' ')
  [ "$got" = "$(seq -f 'earlier-%g' 40 | tr '\n' ' ')" ] || { echo "earlier lines: $got"; return 1; }
  [ "$(history | grep -cx 'in-the-shell')" = 1 ] || { echo "the shell's output not once"; return 1; }
}
clock_rows() { screen | grep -c '[0-9]:[0-5][0-9] \(am\|pm\|noon\|midnight\) *$'; }
clock_shown() { [ "$(clock_rows)" = 1 ]; }
# the picture drawn anew at the window's size: its clock on the window's last row
redrawn() { [ "$(screen | wc -l)" = "$1" ] && screen | tail -1 | grep -q '[0-9]:[0-5][0-9] ' && at_prompt; }
wait_until "the clock" clock_shown

tmux -L "$SOCK" resize-window -t t -x 80 -y 40
wait_until "the picture drawn in 40 rows" redrawn 40
[ "$(screen | grep -cx 'earlier-40')" = 1 ] || fail "the last earlier line back above the picture"
lines_kept || fail "the scrollback after growing"
[ "$(clock_rows)" = 1 ] || fail "one clock row after growing"

tmux -L "$SOCK" resize-window -t t -x 80 -y 24
wait_until "the picture drawn in 24 rows" redrawn 24
lines_kept || fail "the scrollback after shrinking"
[ "$(clock_rows)" = 1 ] || fail "one clock row after shrinking"

keys "echo after" Enter
wait_rows 2 "after"
wait_prompt
echo "PASS"
