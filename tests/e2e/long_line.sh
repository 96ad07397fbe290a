#!/bin/bash
# A host interpreter's line past the 80 characters of a DOS command tail, in a real terminal:
# a 200-character echo runs whole, and characters code page 437 lacks, typed at the prompt,
# reach the interpreter exactly as typed.
. "$(dirname "$0")/lib.sh"
start_qelshell
keys Space
past_menu

payload="begin-$(printf 'x%.0s' $(seq 1 183))-end"   # 193 characters
line="echo $payload > long.txt"
[ ${#line} -ge 200 ] || fail "the test's line is only ${#line} characters"
keys -l "$line"
keys Enter
long_written() { [ -s "$WORK/long.txt" ]; }
wait_until "the long line to write long.txt" long_written
wait_prompt
[ "$(cat "$WORK/long.txt")" = "$payload" ] || fail "the long line arrived as: $(cat "$WORK/long.txt")"
grep -qxF "$line" "$WORK/.qel_history" || fail "the long line is not in the history file"

keys -l 'echo Łódź € | od -An -tx1'
keys Enter
wait_for 'c5 81 c3 b3 64 c5 ba 20 e2 82 ac 0a'
grep -qxF 'echo Łódź € | od -An -tx1' "$WORK/.qel_history" || fail "the history file lacks the exact line"
# Up brings it back as typed, from the history file (the ring never had it)
wait_prompt
keys Up
wait_rows 2 "| od -An -tx1"  # the line run and the line brought back
keys Enter
wait_rows 2 'c5 81 c3 b3 64 c5 ba 20 e2 82 ac 0a'  # Up ran the line exactly again
echo PASS
