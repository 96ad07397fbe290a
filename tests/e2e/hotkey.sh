#!/bin/bash
# The keyboard hook while a program runs, in a real terminal: vi gets every key typed, Alt-K
# pops the reminder screen up over the frozen editor, and Escape gives the editor back as it
# was (same screen, same cursor) without its having seen the Alt-K.
. "$(dirname "$0")/lib.sh"
command -v vi > /dev/null || { echo "SKIP: no vi"; exit 0; }
start_qelshell
keys Space
wait_for "QEL MENU"
keys Space
wait_gone "QEL MENU"
wait_for ')'
printf 'set nocompatible\nset noswapfile\nset viminfo=\n' > "$WORK/vimrc"
keys "vi -u $WORK/vimrc -N $WORK/note.txt" Enter
wait_for "note.txt" 10
keys "ifirst line"
wait_for "first line" 5
sleep 0.5
cursor() { tmux -L "$SOCK" display -p -t t '#{cursor_x},#{cursor_y}'; }
before=$(screen)
at=$(cursor)
keys M-k
wait_for "Set date : " 5
sleep 0.3
keys Escape
wait_gone "Set present time" 5
sleep 0.5
[ "$(screen)" = "$before" ] || fail "the editor's screen changed"
[ "$(cursor)" = "$at" ] || fail "the cursor moved: $(cursor), was $at"
# Still in insert mode: vi never saw the Alt-K (Escape and k).
keys " and more"
sleep 0.3
keys Escape
sleep 0.3  # apart, or the terminal's Escape and ":" read as Alt-:
keys ":wq" Enter
wait_for ')' 10
[ "$(cat "$WORK/note.txt")" = "first line and more" ] || fail "the file holds: $(cat "$WORK/note.txt")"
echo PASS
