#!/bin/bash
# One interpreter for the session (COMSPEC=/bin/bash, its start-up file the test's own
# ~/.bashrc): a line typed ahead while `sleep 1` runs is the next line run; an export, `$?`,
# an alias from the prompt and one from the start-up file carry from line to line; a
# background job still runs after its line and ends with the session; `exit` alone leaves as
# F2 does.
. "$(dirname "$0")/lib.sh"
cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"
printf "alias ll='echo ll-from-the-rc'\n" > "$WORK/.bashrc"
start
keys "HOME=$WORK COMSPEC=/bin/bash $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
sleep 0.5
if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU"; fi
wait_for ')'

# Typed at once after `sleep 1` Enter: the editor takes it when sleep ends, none of it lost.
keys "sleep 1" Enter "echo ahead-\$((40+2))" Enter
wait_for "ahead-42" 10
screen | grep -qF "not found" && fail "part of the typed-ahead line ran on its own"

keys "export FOO=bar" Enter
keys "false" Enter
keys 'echo "status-$?-$FOO"' Enter
wait_for "status-1-bar" 5
keys "alias hi='echo hi-from-the-prompt'" Enter
keys "hi; ll" Enter
wait_for "hi-from-the-prompt" 5
wait_for "ll-from-the-rc" 5

keys "sleep 100 & echo \$! > $WORK/job" Enter
wait_for "[1]" 5
keys "jobs" Enter
wait_for "Running" 5
job=$(cat "$WORK/job")
kill -0 "$job" 2>/dev/null || fail "the background job ended with its line"

keys "exit" Enter
wait_for "Save changes" 10  # the history changed
keys n
wait_for "Press any key to exit" 10
keys Space
wait_for '$' 10
i=0
while kill -0 "$job" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
kill -0 "$job" 2>/dev/null && fail "the background job outlived the session"
echo "PASS"
