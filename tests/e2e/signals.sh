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
wait_for ')'
keys "echo back-again" Enter
wait_for "back-again"
[ "$(screen | grep -c 'back-again')" -ge 2 ] || fail "keys after fg"

# SIGTERM while a child that ignores SIGHUP and SIGTERM runs: nothing of it stays.
keys "trap '' HUP TERM; echo stubborn-\$\$ > $WORK/child.pid; sleep 600" Enter
sleep 1
child=$(cat "$WORK/child.pid" 2>/dev/null | sed 's/stubborn-//')
[ -n "$child" ] || fail "the child did not start"
kill -TERM "$pid"
wait_for '$ '
sleep 0.5
kill -0 "$child" 2>/dev/null && fail "the child $child outlived qelshell"
pgrep -f "sleep 600" >/dev/null && fail "the child's sleep outlived qelshell"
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
keys "trap '' HUP TERM; sleep 601" Enter
sleep 1
kill -HUP "$pid"
sleep 1.5
pgrep -f "sleep 601" >/dev/null && fail "the child's sleep outlived qelshell after SIGHUP"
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
  keys "sleep 500" Enter
  i=0; until pgrep -f "^sleep 500" >/dev/null; do sleep 0.1; i=$((i + 1)); [ $i -ge 50 ] && fail "sleep 500 did not start"; done
  kill -$sig "$pid"
  want=$((128 + $(kill -l $sig)))
  wait_for "ended-by-"
  screen | grep -q "ended-by-$want" || fail "SIG$sig during a child: wanted status $want"
  screen | grep -q "terminate called" && fail "SIG$sig during a child ended through std::terminate"
  pgrep -f "^sleep 500" >/dev/null && fail "sleep 500 outlived qelshell after SIG$sig"
  terminal_sane
done

# Closing the terminal while `sleep 500` runs: qelshell and its child end with it, by the hang-up.
keys "TMPDIR=$WORK/tmp COMSPEC=/bin/sh $WORK/qelshell 2>$WORK/closed.err; echo \$? > $WORK/closed.status" Enter
wait_for "Hit any key"
keys Space
past_menu
keys "sleep 500" Enter
i=0; until pgrep -f "^sleep 500" >/dev/null; do sleep 0.1; i=$((i + 1)); [ $i -ge 50 ] && fail "sleep 500 did not start"; done
end_terminal
i=0; while pgrep -f "^sleep 500" >/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
pgrep -f "^sleep 500" >/dev/null && fail "sleep 500 outlived the closed terminal"
grep -q "terminate called" "$WORK/closed.err" && fail "closing the terminal ended qelshell through std::terminate"
start

# Input from /dev/null: qelshell ends at once and the cursor is visible.
fresh
keys "COMSPEC=/bin/sh $WORK/qelshell < /dev/null; echo ended-\$?" Enter
wait_for "nded-"
cursor_visible || fail "the cursor is hidden after qelshell < /dev/null"
echo PASS
