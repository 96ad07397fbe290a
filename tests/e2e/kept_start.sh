#!/bin/bash
# A start at the bottom of a 40-row terminal keeps what the terminal showed: the earlier lines
# reach its scrollback in order before the PC screen takes the window, the scrollback gets no
# row the user did not see, and after F2 the user's prompt comes below the shell's output.
. "$(dirname "$0")/lib.sh"
history() { tmux -L "$SOCK" capture-pane -p -S - -E -1 -t t; }  # the scrollback and the screen

cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"
ROWS=40 start
keys "for i in \$(seq 1 45); do echo earlier-\$i; done" Enter
wait_for "earlier-45"
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
keys "echo inside-one" Enter
wait_rows 2 "inside-one"  # the line and its output
wait_prompt

seen=$(history | grep -o 'earlier-[0-9][0-9]*' | tr '\n' ' ')
want=$(for i in $(seq 1 45); do printf 'earlier-%s ' "$i"; done)
[ "$seen" = "$want" ] || fail "the earlier lines in order: $seen"
# The rows of the PC screen come after the earlier lines, and nothing blank and blue between.
history | awk '/earlier-45/ {found = 1; next} found && /inside-one/ {exit} found && /^$/ {blank++} END {exit blank > 40}' ||
  fail "blank rows the user never saw in the scrollback"

keys F2
wait_for "Save changes"  # the command history changed
keys n
wait_for "Press any key to exit"
keys Space  # the exit's own question, under the farewell's sweeps (on the user's prompt: a blank)
# The farewell runs its sweeps (a key would end it); then the user's own prompt, alone on a row.
user_prompt() { screen | grep -qE '^\$ ?$'; }
wait_until "the user's prompt after the exit" user_prompt
keys "echo after-exit-\$((1+1))" Enter
wait_for "after-exit-2"
screen | grep -qF "inside-one" || fail "the shell's last output kept on the screen at the end"
echo PASS
