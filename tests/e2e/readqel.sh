#!/bin/bash
# readqel in a real terminal: the intro, the header and the first screen, the movements,
# auto mode with the number pad's + changing the rate, and Q leaving a blank screen.
. "$(dirname "$0")/lib.sh"
cp "$BIN/MANUAL.QEL" "$WORK/MANUAL.QEL"
start

keys "$BIN/readqel" Enter
wait_for "PRESS  ANY  KEY  TO  CONTINUE"
screen | grep -qF "READQEL.EXE is a simple facility used to view MANUAL.QEL." || fail "intro text"
keys Space
wait_for "(A)uto"
screen | grep -qF "Start  File" || fail "the Start bar on the first screen"
screen | grep -qF "Rate  +0" || fail "rate 0 in the header"
keys End
wait_for "End    File"
keys Home
wait_for "Start  File"
keys NPage
wait_gone "Start  File"
keys PPage
wait_for "End    File"   # PgUp from line 24: the bars and lines 1 to 22
keys Home Down         # the first screen, scrolled by one row: the Start bar is gone
wait_gone "End    File"
wait_gone "Start  File"
keys a
wait_for "(ON )"
keys KP+
wait_for "Rate  +1"
keys KP- KP-
wait_for "Rate  -1"
keys q
wait_gone "(A)uto"
# Blank but for the shell's prompt, which comes back at the top left.
[ "$(screen | tr -d ' \n')" = '$' ] || fail "the screen is not blank after Q"
terminal_sane
echo PASS
