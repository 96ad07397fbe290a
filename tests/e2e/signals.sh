#!/bin/bash
# Signals from outside: kill -TSTP and fg give the terminal back and take it again with the
# picture redrawn (readqel and qelshell); SIGTERM and SIGHUP end qelshell with nothing left
# behind, even a child that ignores both; qelshell with input from /dev/null leaves the
# cursor visible.
. "$(dirname "$0")/lib.sh"
mkdir -p "$WORK/tmp"
cp "$BIN/MANUAL.QEL" "$WORK/MANUAL.QEL"
cp "$BIN/qelshell" "$WORK/qelshell"
cursor_visible() { [ "$(tmux -L "$SOCK" display -p -t t '#{cursor_flag}')" = 1 ]; }
# the pid of the program running in the pane's shell, by its name
pid_of() { pgrep -n -P "$(tmux -L "$SOCK" display -p -t t '#{pane_pid}')" -x "$1"; }
# The children's sleeps are this test's own: a length no other test's sleep has (the machine
# may run other copies of the test at the same time).
nap() { echo "sleep $1.$$"; }
napping() { pgrep -f "^sleep $1\.$$\$" > /dev/null; }
not_napping() { ! napping "$1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }

start
# readqel: stopped, the shell's prompt works; fg brings the page back and keys work.
keys "$BIN/readqel" Enter
wait_for "PRESS  ANY  KEY  TO  CONTINUE"
keys Space
wait_for "(A)uto"
pid=$(pid_of readqel) || fail "no readqel running"
kill -TSTP "$pid"
wait_for "Stopped"
cursor_visible || fail "the cursor is hidden while readqel is stopped"
terminal_sane
fresh '(A)uto'  # what comes back after fg is drawn anew
keys fg Enter
wait_for "(A)uto"
keys End
wait_for "End    File"
keys q
wait_gone "(A)uto"
terminal_sane
fresh '(A)uto'

# qelshell: the same, at its prompt.
keys "TMPDIR=$WORK/tmp COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
pid=$(pid_of qelshell) || fail "no qelshell running"
kill -TSTP "$pid"
wait_for "Stopped"
terminal_sane
fresh ')'
keys fg Enter
wait_prompt
keys "echo back-again" Enter
wait_rows 2 "back-again"  # keys after fg

# SIGTERM while a child that ignores SIGHUP and SIGTERM runs: nothing of it stays.
keys "trap '' HUP TERM; echo stubborn-\$\$ > $WORK/child.pid; $(nap 600)" Enter
wait_until "the child's sleep to start" napping 600
child=$(sed 's/stubborn-//' "$WORK/child.pid")
[ -n "$child" ] || fail "the child did not start"
kill -TERM "$pid"
wait_until "qelshell to end by SIGTERM" ended "$pid"
wait_until "the child $child to end with qelshell" ended "$child"
wait_until "the child's sleep to end with qelshell" not_napping 600
ls "$WORK/tmp" | grep -q qel-cwd && fail "a qel-cwd file was left: $(ls "$WORK/tmp")"
terminal_sane
cursor_visible || fail "the cursor is hidden after SIGTERM"

# SIGHUP the same.
fresh
keys "TMPDIR=$WORK/tmp COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
pid=$(pid_of qelshell) || fail "no qelshell running"
keys "trap '' HUP TERM; $(nap 601)" Enter
wait_until "the child's sleep to start" napping 601
kill -HUP "$pid"
wait_until "qelshell to end by SIGHUP" ended "$pid"
wait_until "the child's sleep to end with qelshell after SIGHUP" not_napping 601
ls "$WORK/tmp" | grep -q qel-cwd && fail "a qel-cwd file was left after SIGHUP"
terminal_sane

# Ended by a signal while `sleep 500` runs, qelshell ends as at its prompt: by that signal
# (status 128 + n), with no abort and no "terminate called" on the terminal.
# (A script of its own reports the status: the interactive shell would drop the rest of a
# list whose program a SIGINT ended.)
printf '#!/bin/sh\nTMPDIR=%s/tmp COMSPEC=/bin/sh %s/qelshell\necho ended-by-$?\n' "$WORK" "$WORK" > "$WORK/run-qel.sh"
chmod +x "$WORK/run-qel.sh"
for sig in TERM HUP INT; do
  fresh
  keys "$WORK/run-qel.sh" Enter
  wait_for "Hit any key"
  keys Space
  past_menu
  pid=$(pgrep -n -f "^$WORK/qelshell") || fail "no qelshell running"
  keys "$(nap 500)" Enter
  wait_until "sleep 500 to start" napping 500
  kill -$sig "$pid"
  want=$((128 + $(kill -l $sig)))
  wait_for "ended-by-"
  screen | grep -q "ended-by-$want" || fail "SIG$sig during a child: wanted status $want"
  screen | grep -q "terminate called" && fail "SIG$sig during a child ended through std::terminate"
  wait_until "sleep 500 to end with qelshell after SIG$sig" not_napping 500
  terminal_sane
done

# Closing the terminal while `sleep 500` runs: qelshell and its child end with it, by the hang-up.
keys "TMPDIR=$WORK/tmp COMSPEC=/bin/sh $WORK/qelshell 2>$WORK/closed.err; echo \$? > $WORK/closed.status" Enter
wait_for "Hit any key"
keys Space
past_menu
keys "$(nap 500)" Enter
wait_until "sleep 500 to start" napping 500
end_terminal
wait_until "sleep 500 to end with the closed terminal" not_napping 500
grep -q "terminate called" "$WORK/closed.err" && fail "closing the terminal ended qelshell through std::terminate"
start

# Input from /dev/null: qelshell ends at once and the cursor is visible.
fresh
keys "COMSPEC=/bin/sh $WORK/qelshell < /dev/null; echo ended-\$?" Enter
status_shown() { screen | grep -qE '^ended-[0-9]+$'; }
wait_until "qelshell < /dev/null to end" status_shown
cursor_visible || fail "the cursor is hidden after qelshell < /dev/null"
echo PASS
