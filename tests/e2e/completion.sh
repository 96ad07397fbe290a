#!/bin/bash
# Tab at the end of the line in a real terminal: a file name with a blank completed and run,
# a directory and a name inside it completed from keys sent in one burst (none dropped), and
# the second Tab's list shown below the line and gone at the next key.
. "$(dirname "$0")/lib.sh"

mkdir "$WORK/My Documents"
echo from-the-letter > "$WORK/My Documents/letter one.txt"
echo from-the-notes > "$WORK/notes here.txt"
touch "$WORK/report-a.txt" "$WORK/report-b.txt"
start_qelshell
keys Space
past_menu

keys "cat not" Tab
wait_for 'cat notes\ here.txt'
keys Enter
wait_for from-the-notes

keys "cat My" Tab "let" Tab Enter
wait_for from-the-letter
screen | grep -qF 'cat My\ Documents/letter\ one.txt' || fail "the burst did not complete both names"

keys "ls rep" Tab
wait_for ')ls report-'
keys Tab
wait_for "report-a.txt  report-b.txt"
keys Escape
wait_gone "report-a.txt  report-b.txt"
keys "a" Tab Enter
ls_output() { screen | grep -qx "report-a.txt"; }
wait_until "the output of ls report-a.txt" ls_output
echo "PASS"
