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
wait_count() {
  local i=0
  while [ "$(count "$1")" -lt "$2" ]; do
    sleep 0.1; i=$((i + 1))
    [ $i -ge 100 ] && fail "waited for $2 rows of: $1"
  done
}
to_prompt() { keys Space; sleep 0.5; if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU" 5; fi; }

printf 'echo from-an-earlier-session\n' > "$HIST"
start_qelshell
to_prompt

keys "echo up-again" Enter
wait_count up-again 1
keys Up
sleep 0.3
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
sleep 1
tmux -L "$SOCK" send-keys -t u Space
sleep 1
tmux -L "$SOCK" send-keys -t u Space
sleep 0.5
for i in 1 2 3 4 5 6; do
  keys "echo first-copy-$i" Enter
  tmux -L "$SOCK" send-keys -t u "echo second-copy-$i" Enter
  wait_count first-copy-$i 1
  j=0
  until tmux -L "$SOCK" capture-pane -p -t u | grep -qx "second-copy-$i"; do
    sleep 0.1; j=$((j + 1))
    [ $j -ge 100 ] && fail "the second copy did not run line $i"
  done
done
i=0
while [ "$(grep -c -e '^echo first-copy-' -e '^echo second-copy-' "$HIST")" -lt 12 ]; do
  sleep 0.1; i=$((i + 1))
  [ $i -ge 100 ] && { cat "$HIST"; fail "the history file lost lines of the two copies"; }
done
echo PASS
