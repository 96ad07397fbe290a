#!/bin/bash
# Processor time and wakeups of every waiting screen, with the method of
# ../shared/perf/2-idle-cpu.sh (schedstat and context switches over IDLE_SECS), beside tmux
# attached with its 1 s status clock measured in the same run. Each screen runs in a pane of
# a detached tmux server of its own (its server is not counted: it draws nothing while
# nothing changes); the keys that lead to the screen are sent first.
#   bench/idle-screens.sh [SCREEN...]   screens: prompt reminders menu macro banner bytefix prepqel readqel
# (reminders: the prompt of a copy whose settings hold sixteen reminders in use)
# IDLE_JSON=FILE appends every figure to FILE as well, in the form of ../shared/perf's results.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
perf=${PERF_DIR:-$root/../shared/perf}
bin=${BIN:-$root/build/bin}
secs=${IDLE_SECS:-10}
work=$(mktemp -d /tmp/qel-idle-XXXXXX)
# The tmux servers' sockets live in $work, so nothing of them is left behind.
sock=$work/tmux-0
S=$work/tmux-ref
trap 'tmux -S $sock kill-server 2>/dev/null || true; tmux -S $S kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
I="python3 $perf/idle_cpu.py --secs $secs ${IDLE_JSON:+--json $IDLE_JSON}"

printf 'set -g status off\nset -g default-terminal xterm-256color\n' > "$work/tmux.conf"
cp "$bin/qelshell" "$work/qelshell"
cp "$root/tests/data/MANUAL.QEL" "$work/MANUAL.QEL"

pane() { tmux -S $sock capture-pane -p -t t; }
wait_for() {  # TEXT: until the pane shows it
  for _ in $(seq 100); do pane | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "screen did not show: $1" >&2; pane >&2; return 1
}
run() {  # COMMAND: the program in a fresh pane, 80 x 25
  # Each pane gets a server on a socket of its own: a new session asked of a server that is
  # still shutting down on the same socket fails.
  tmux -S $sock kill-server 2>/dev/null || true
  screen_count=$((screen_count + 1))
  sock=$work/tmux-$screen_count
  tmux -S $sock -f "$work/tmux.conf" new-session -d -s t -x 80 -y 25 -c "$work" \
    "env -u TMUX COMSPEC=/bin/sh $1"
}
keys() { tmux -S $sock send-keys -t t "$@"; }
to_prompt() { run "${1:-$work/qelshell}"; wait_for "Hit any key"; keys Space; sleep 2; keys Space; wait_for ')'; }
measure() {  # LABEL
  sleep 1
  $I --settle 1 --label "$1" --pids-cmd "tmux -S $sock display -p '#{pane_pid}'"
}

screen_count=0
screens=${*:-prompt reminders menu macro banner bytefix prepqel readqel}
$I --label "tmux attached, status clock 1s" --pids-cmd "tmux -S $S display -p '#{pid}'" \
  -- tmux -S $S -f "$perf/tmux-idle.conf" new-session bash --norc --noprofile
tmux -S $S kill-server 2>/dev/null || true
for s in $screens; do
  case $s in
    prompt) to_prompt; measure "qelshell prompt, clock on, hooks in" ;;
    reminders)
      [ -x "$bin/bench_reminders" ] || continue
      mkdir -p "$work/busy"; cp "$bin/qelshell" "$work/busy/qelshell"
      "$bin/bench_reminders" --fill "$work/busy/qelshell"
      to_prompt "$work/busy/qelshell"; measure "qelshell prompt, sixteen reminders set" ;;
    menu) to_prompt; keys F1; wait_for "QEL MENU"; measure "qelshell menu (F1)" ;;
    macro) to_prompt; keys F10; sleep 1; measure "qelshell macro editor (F10)" ;;
    banner) run "$work/qelshell"; wait_for "Hit any key"; measure "qelshell banner" ;;
    bytefix) run "$bin/bytefix"; sleep 2; measure "bytefix dialogue prompt" ;;
    prepqel) run "$bin/prepqel"; sleep 2; measure "prepqel prompt" ;;
    readqel) run "$bin/readqel"; sleep 2; measure "readqel page" ;;
  esac
done
