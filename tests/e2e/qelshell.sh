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
# The menu shows once at start; any key leaves it.
past_menu
keys "echo hello-from-the-shell" Enter
wait_for "hello-from-the-shell"
# The typed line shows first; the output follows it when the child has run.
wait_rows 2 "hello-from-the-shell"
keys "cd sub" Enter
wait_for '\SUB\)'
wait_prompt
keys M-h
wait_for "ALT-H....."
keys Escape
wait_gone "ALT-H....."
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Program already active !"
keys C-c
wait_for '\SUB\)^C'
wait_prompt  # a fresh prompt after Ctrl-C
echo PASS
