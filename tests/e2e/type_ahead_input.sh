#!/bin/bash
# Keys typed ahead beyond the next command line are that command's input, as in a terminal,
# with bash kept for the session and with /bin/sh run per line: `sleep 1` Enter, `cat` Enter,
# `hello` Enter and Ctrl-D typed at once run cat on hello (shown once as typed, once by cat,
# never run as a command), then the prompt; `sleep 1` Enter `echo two` Enter still runs echo two.
. "$(dirname "$0")/lib.sh"
cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"

# rows_from TEXT: the pane's rows from the last one that ends with TEXT, trailing blanks cut
rows_from() { screen | sed 's/ *$//' | awk -v t="$1" '{ r[NR] = $0; if (substr($0, length($0) - length(t) + 1) == t) s = NR } END { for (i = s; i <= NR; i++) print r[i] }' | sed '/^$/d'; }
# rows_are ROW...: the pane's rows from the last one ending in ")sleep 1" on are these
rows_are() { [ "$(rows_from ")sleep 1")" = "$(printf '%s\n' "$@")" ]; }

for comspec in /bin/bash /bin/sh; do
  start
  keys "HOME=$WORK COMSPEC=$comspec $WORK/qelshell" Enter
  wait_for "Hit any key"
  keys Space
  past_menu
  prompt=$(screen | grep -F ')' | tail -1 | sed 's/ *$//')

  keys "sleep 1" Enter "cat" Enter "hello" Enter C-d
  wait_for "$prompt"cat 10
  wait_until "$comspec: cat printing the hello typed ahead, then the prompt" \
    rows_are "${prompt}sleep 1" cat hello "${prompt}cat" hello "$prompt"
  screen | grep -qF "not found" && fail "$comspec: a line typed ahead for cat ran as a command"

  keys "sleep 1" Enter "echo two-\$((1+1))" Enter
  wait_for "two-2" 10
  wait_until "$comspec: echo two typed ahead run once, then the prompt" \
    rows_are "${prompt}sleep 1" 'echo two-$((1+1))' "${prompt}"'echo two-$((1+1))' two-2 "$prompt"
  end_terminal
done
echo "PASS"
