#!/bin/bash
# qelshell in a real terminal: the banner with the run count, the prompt for the directory,
# a command run in the user's shell with its output below the line, cd changing the prompt,
# the help box, a refused second copy, Ctrl-C giving a fresh prompt. The shell has no exit
# command yet, so the pane is closed at the end.
. "$(dirname "$0")/lib.sh"
mkdir -p "$WORK/sub"
start_qelshell
screen | grep -q "QELSHELL Ver 1.30.* 001" || fail "banner with the run count"
keys Space
sleep 0.5
# The menu shows once at start; any key leaves it.
if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU"; fi
wait_for ')'
keys "echo hello-from-the-shell" Enter
wait_for "hello-from-the-shell" 5
# The typed line shows first; the output follows it when the child has run.
for _ in $(seq 50); do [ "$(screen | grep -c 'hello-from-the-shell')" -ge 2 ] && break; sleep 0.1; done
[ "$(screen | grep -c 'hello-from-the-shell')" -ge 2 ] || fail "the output below the line"
keys "cd sub" Enter
wait_for '\SUB\)' 5
keys M-h
wait_for "ALT-H....." 5
keys Escape
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Program already active !" 5
keys C-c
wait_for '\SUB\)^C' 5
sleep 0.3
[ "$(screen | grep -c '\\SUB\\)$')" -ge 1 ] || fail "a fresh prompt after Ctrl-C"
echo PASS
