#!/bin/bash
# History recall in a real terminal: several commands, then F8 shows them with the newest
# previewed on the line; Left and Right step; Enter runs the selected one; Del removes one; Ins
# puts one into a line that already has text; after more than 640 bytes of commands the oldest
# are gone and the next F8 shows the ring compacted; F6, F2, a new start, and F8 shows the same
# ring.
. "$(dirname "$0")/lib.sh"
# count TEXT: how many rows of the pane hold TEXT
count() { screen | grep -cF -- "$1"; }
# count_is N TEXT: N rows hold TEXT
count_is() { [ "$(count "$2")" -eq "$1" ]; }
# ring_above, ring_below: the eight rows of the window's ring, when the window lies above the
# line (the key bar is its first row) or below it (the key bar is its last row)
ring_above() { screen | grep -A8 -F "prior     Ins" | tail -n 8; }
ring_below() { screen | grep -B8 -F "prior     Ins" | head -n 8; }
run_qelshell() { keys "COMSPEC=/bin/sh $WORK/qelshell; echo rc=\$?" Enter; wait_for "Hit any key"; }

cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"  # the test's keys never meet a chime at the hour or a quarter
start
run_qelshell
keys Space
past_menu
for c in alpha-one beta-two gamma-three; do
  keys "echo $c" Enter
  wait_rows 2 "$c"
  wait_prompt
done

keys F8
wait_for "prior     Ins ^ into line     Del cmd     cr - execute    F8 - quit   next"
wait_until "the newest previewed on the line" count_is 2 ')echo gamma-three'
screen | grep -qF "echo alpha-one  echo beta-two  echo gamma-three" || fail "the ring in the window"
keys Left
wait_until "Left: the one before" count_is 2 ')echo beta-two'
[ "$(count ')echo gamma-three')" -eq 1 ] || fail "Left: the preview replaced"
keys Right
wait_until "Right: the newest again" count_is 2 ')echo gamma-three'
keys Left Enter
wait_gone "prior     Ins"
wait_rows 4 "beta-two"  # Enter ran the selected line with its output
wait_prompt

keys F8
wait_for "prior     Ins"
keys Left DC
wait_for "echo alpha-one  echo gamma-three"  # Del removed the entry and compacted the ring
keys Escape
wait_gone "prior     Ins"

keys "echo X-"
wait_for ")echo X-"
keys F8
wait_for "prior     Ins"
keys IC
wait_gone "prior     Ins"
keys Enter
wait_for "X-echo gamma-three"

for n in 01 02 03 04 05 06 07 08 09 10 11 12; do
  keys "echo fill-$n-$(printf 'x%.0s' $(seq 1 50))" Enter
  wait_rows 2 "fill-$n-xx"
  wait_prompt
done
keys F8
wait_for "prior     Ins"
preview_below() { screen | grep -A9 -F "prior     Ins" | tail -n 1 | grep -qF "$1"; }
wait_until "the newest previewed after the wrap" preview_below ')echo fill-12-'
ring_above | grep -qF "alpha-one" && fail "the oldest entries are overwritten"
ring_above | head -n 1 | grep -q '^  echo fill-' || fail "the ring compacted from its start"
ring=$(ring_above)
keys Escape
wait_gone "prior     Ins"

# Saved with the settings: after F6, F2 and a new start F8 shows the same ring.
keys F6
wait_for "Factors have been saved to C:"
wait_save_choice
keys Space
wait_gone "Factors have been saved"
wait_prompt
keys F2
wait_for "Press any key to exit - <ESC> to abort Exit"
keys x
wait_for "rc=0"
fresh "rc=0"
run_qelshell
keys Space
past_menu
keys F8
wait_for "prior     Ins"
wait_for ')echo fill-12-'  # the newest previewed after a new start
[ "$(ring_below)" = "$ring" ] || fail "the ring after a new start: $(ring_below)"
keys Escape
wait_gone "prior     Ins"
echo PASS
