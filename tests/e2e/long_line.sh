#!/bin/bash
# A host interpreter's line past the 80 characters of a DOS command tail, in a real terminal:
# a 200-character echo runs whole, and characters code page 437 lacks, typed at the prompt,
# reach the interpreter exactly as typed.
. "$(dirname "$0")/lib.sh"
to_prompt() { keys Space; sleep 0.5; if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU" 5; fi; }

start_qelshell
to_prompt

payload="begin-$(printf 'x%.0s' $(seq 1 183))-end"   # 193 characters
line="echo $payload > long.txt"
[ ${#line} -ge 200 ] || fail "the test's line is only ${#line} characters"
keys -l "$line"
keys Enter
wait_for '-end' 5
i=0
until [ -s "$WORK/long.txt" ]; do sleep 0.1; i=$((i + 1)); [ $i -ge 50 ] && fail "long.txt never written"; done
[ "$(cat "$WORK/long.txt")" = "$payload" ] || fail "the long line arrived as: $(cat "$WORK/long.txt")"
grep -qxF "$line" "$WORK/.qel_history" || fail "the long line is not in the history file"

keys -l 'echo Łódź € | od -An -tx1'
keys Enter
wait_for 'c5 81 c3 b3 64 c5 ba 20 e2 82 ac 0a' 5
grep -qxF 'echo Łódź € | od -An -tx1' "$WORK/.qel_history" || fail "the history file lacks the exact line"
# Up brings it back as typed, from the history file (the ring never had it)
keys Up
sleep 0.3
keys Enter
i=0
while [ "$(screen | grep -c 'c5 81 c3 b3 64 c5 ba 20 e2 82 ac 0a')" -lt 2 ]; do
  sleep 0.1; i=$((i + 1)); [ $i -ge 50 ] && fail "Up did not run the line exactly again"
done
echo PASS
