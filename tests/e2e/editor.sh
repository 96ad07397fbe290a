#!/bin/bash
# The line editor as a bash user's hands expect it, in a real terminal: Up runs the last line
# again, Ctrl-R finds a line of an earlier session in the history file, Ctrl-U then a new line
# runs only the new one, a pasted block of three lines runs each one and records each in the
# history, and two copies appending to one history file lose no line.
. "$(dirname "$0")/lib.sh"
HIST=$WORK/.qel_history   # lib.sh's shell names it in QEL_HISTFILE
# count TEXT: rows of the pane that are exactly TEXT
count() { screen | grep -cx -- "$1"; }
# wait_count TEXT N: until N rows are exactly TEXT
at_least() { [ "$(count "$1")" -ge "$2" ]; }
wait_count() { wait_until "$2 rows of: $1" at_least "$1" "$2"; }

printf 'echo from-an-earlier-session\n' > "$HIST"
start_qelshell
keys Space
past_menu

keys "echo up-again" Enter
wait_count up-again 1
wait_prompt
keys Up
wait_rows 2 ")echo up-again"  # the line run and the line brought back
keys Enter
wait_count up-again 2

keys C-r "earlier"
wait_for "(reverse-i-search)"
keys Enter
wait_count from-an-earlier-session 1

keys "echo wrong-line" C-u "echo right-line" Enter
wait_count right-line 1
[ "$(count wrong-line)" = 0 ] || fail "Ctrl-U left the old text in the line"

keys clear Enter
wait_gone up-again
printf 'echo pasted-one\necho pasted-two\necho pasted-three\n' > "$WORK/block"
tmux -L "$SOCK" load-buffer "$WORK/block"
tmux -L "$SOCK" paste-buffer -p -t t
wait_count pasted-three 1
for n in one two three; do
  [ "$(count pasted-$n)" = 1 ] || fail "pasted line $n did not run once"
  grep -qx "echo pasted-$n" "$HIST" || fail "pasted line $n is not in the history file"
done
# the ring has them too: F8 shows the newest entry
keys F8
wait_for "cr - execute"
screen | grep -qF "echo pasted-three" || fail "F8 does not show the pasted line"
keys Escape
wait_gone "cr - execute"

# A second copy on the same history file: lines typed into both, interleaved, all kept.
cp "$BIN/qelshell" "$WORK/qelshell2"
tmux -L "$SOCK" new-session -d -s u -x 80 -y 25 -c "$WORK" \
  "env -u TMUX QEL_HISTFILE=$HIST COMSPEC=/bin/sh $WORK/qelshell2"
PANE=u wait_for "Hit any key"
PANE=u keys Space
PANE=u past_menu
for i in 1 2 3 4 5 6; do
  keys "echo first-copy-$i" Enter
  PANE=u keys "echo second-copy-$i" Enter
  wait_count first-copy-$i 1
  PANE=u wait_count second-copy-$i 1
done
both_copies_kept() { [ "$(grep -c -e '^echo first-copy-' -e '^echo second-copy-' "$HIST")" -ge 12 ]; }
wait_until "the history file to keep every line of the two copies" both_copies_kept
echo PASS
