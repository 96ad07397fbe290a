#!/bin/bash
# The keyboard hook while a program runs, in a real terminal: vi gets every key typed, Alt-K
# pops the reminder screen up over the frozen editor, and Escape gives the editor back as it
# was (same screen, same cursor) without its having seen the Alt-K.
. "$(dirname "$0")/lib.sh"
command -v vi > /dev/null || { echo "SKIP: no vi"; exit 0; }
start_qelshell
keys Space
past_menu
vi_with_a_line "$WORK/note.txt"
keys M-k
wait_for "Set date : "
keys Escape
wait_gone "Set present time"
vi_as_before_then_write "$WORK/note.txt"  # vi never saw the Alt-K (Escape and k)
echo PASS
