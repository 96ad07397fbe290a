#!/bin/bash
# prepqel in a real terminal: the notice, Y converts in place, other keys cancel, a missing
# manual is reported with its path; the terminal is sane afterwards.
. "$(dirname "$0")/lib.sh"
cp "$SAMPLE" "$WORK/MANUAL.QEL"
size=$(stat -c %s "$WORK/MANUAL.QEL")
start

keys "$BIN/prepqel" Enter
wait_for "CONTINUE ? (y/n) :"
screen | grep -qF "This program will prepare MANUAL.QEL for a printer unable to reproduce" || fail "notice"
keys n
wait_for "Operation cancelled."
cmp -s "$SAMPLE" "$WORK/MANUAL.QEL" || fail "the file changed on cancel"
terminal_sane

fresh; keys "$BIN/prepqel" Enter
wait_for "CONTINUE ? (y/n) :"
keys y
wait_for "Operation complete."
[ "$(stat -c %s "$WORK/MANUAL.QEL")" = "$size" ] || fail "length changed"
if LC_ALL=C grep -q -P '[\x80-\xFF]' "$WORK/MANUAL.QEL"; then fail "high bytes left"; fi
screen | grep -q "Preparing C:.*MANUAL.QEL" || fail "the Preparing row"
terminal_sane
fresh "Operation complete."

rm "$WORK/MANUAL.QEL"
fresh; keys "$BIN/prepqel" Enter
wait_for "CONTINUE ? (y/n) :"
keys Y
wait_for "is not found in the current directory."
screen | grep -q '^ C:.*\\MANUAL.QEL *$' || fail "the path on its own row"
terminal_sane
echo PASS
