#!/bin/bash
# The user's terminal is kept: a program starts at the terminal's cursor and leaves what is
# above it (on the screen and in the scrollback); rows that scroll off reach the scrollback;
# bytefix takes the names the user's shell expanded; a copy of qelshell in another file is
# refused inside a running one.
. "$(dirname "$0")/lib.sh"
echo hello > "$WORK/h1.txt"
echo hi > "$WORK/h2.txt"
scrollback() { tmux -L "$SOCK" capture-pane -p -t t -S -200; }
start

keys "seq -f 'earlier-%g' 1 30; $BIN/bytefix h1.txt; echo after" Enter
after_shown() { screen | grep -qx "after"; }
wait_until "the line's output to its end" after_shown
screen | grep -qF "earlier-30" || fail "the output above bytefix stays on the screen"
scrollback | grep -qx "earlier-1" || fail "and in the scrollback"
screen | grep -q "Character count:.*CHECKSUM" || fail "bytefix's listing"
[ "$(screen | grep -n 'earlier-30' | cut -d: -f1)" -lt "$(screen | grep -n 'Character count' | cut -d: -f1)" ] ||
  fail "the listing below the earlier output"

fresh "after"
keys "$BIN/bytefix *.txt" Enter   # the user's shell expands the pattern
wait_for "Operation complete."
screen | grep -q "^H1      .TXT *6 " || fail "the first name listed"
screen | grep -q "^H2      .TXT *3 " || fail "the second name listed"
terminal_sane

# Rows that scroll off qelshell's screen reach the terminal's scrollback.
cp "$BIN/qelshell" "$WORK/qelshell"
cp "$BIN/qelshell" "$WORK/another-qelshell"
fresh "Operation complete."
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
keys "seq -f 'inside-%g' 1 60" Enter
wait_for "inside-60"
scrollback | grep -qx "inside-1" || fail "the rows that scrolled off are in the scrollback"
keys "$WORK/another-qelshell" Enter
wait_for "Program already active !"
echo PASS
