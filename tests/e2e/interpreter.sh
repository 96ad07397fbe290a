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
past_menu

# Typed at once after `sleep 1` Enter: the editor takes it when sleep ends, none of it lost.
keys "sleep 1" Enter "echo ahead-\$((40+2))" Enter
wait_for "ahead-42"
screen | grep -qF "not found" && fail "part of the typed-ahead line ran on its own"

keys "export FOO=bar" Enter
keys "false" Enter
keys 'echo "status-$?-$FOO"' Enter
wait_for "status-1-bar"
keys "alias hi='echo hi-from-the-prompt'" Enter
keys "hi; ll" Enter
wait_for "hi-from-the-prompt"
wait_for "ll-from-the-rc"

keys "sleep 100 & echo \$! > $WORK/job" Enter
wait_for "[1]"
keys "jobs" Enter
wait_for "Running"
job=$(cat "$WORK/job")
kill -0 "$job" 2>/dev/null || fail "the background job ended with its line"

keys "exit" Enter
wait_for "Save changes"  # the history changed
keys n
wait_for "Press any key to exit"
keys Space
wait_gone "Press any key to exit"
job_ended() { ! kill -0 "$job" 2>/dev/null; }
wait_until "the background job to end with the session" job_ended
echo "PASS"
