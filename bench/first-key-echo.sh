#!/bin/bash
# The first key's echo after 1, 5 and 12 s idle (p50, p99), in one run: bash in tmux attached
# with its 1 s status clock (the reference), qelshell's prompt, bytefix's dialogue (its file
# name request) and prepqel's prompt (which ends at its key, so each of its samples is a fresh
# start). Every pane answers the cursor position query as a terminal does; a blank reaches a
# pane as a cursor step, so the texts awaited hold none.
#   bench/first-key-echo.sh        ECHO_IDLE=1,5,12 ECHO_SAMPLES=5 ECHO_JSON=FILE (appends)
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
perf=${PERF_DIR:-$root/../shared/perf}
bin=${BIN:-$root/build/bin}
work=$(mktemp -d /tmp/qel-echo-XXXXXX)
S=qel-echo-$$
trap 'tmux -L $S kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
E="python3 $here/first_key_echo.py --idle ${ECHO_IDLE:-1,5,12} --samples ${ECHO_SAMPLES:-5} ${ECHO_JSON:+--json $ECHO_JSON}"
cp "$bin/qelshell" "$work/qelshell"
cp "$root/tests/data/MANUAL.QEL" "$work/MANUAL.QEL"
cd "$work"
tmux_conf=$perf/tmux-idle.conf
[ -f "$tmux_conf" ] || { printf 'set -g status-interval 1\nset -g status-right "%%H:%%M:%%S"\n' > "$work/tmux.conf"; tmux_conf=$work/tmux.conf; }

echo "# first key's echo after a pause (bound: 20 ms)"
$E --ready '$' --label "bash in tmux, status clock 1s" -- \
  env PS1='$ ' tmux -L $S -f "$tmux_conf" new-session bash --norc --noprofile
tmux -L $S kill-server 2>/dev/null || true
$E --setup ' \x00\x00\x00 ' --ready ')' --label "qelshell prompt" -- env COMSPEC=/bin/sh "$work/qelshell"
# bytefix makes a typed drive letter "Q:\"; the erase takes it back whole.
$E --setup 'y' --ready 'filename' --key q --echo Q --label "bytefix dialogue" -- "$bin/bytefix"
$E --fresh --ready '(y/n)' --key x --label "prepqel prompt" -- "$bin/prepqel"
