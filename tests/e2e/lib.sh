# Helpers for driving the real programs in a tmux pane.
# Each test gets its own tmux server and a fresh working directory.
set -u
BIN=${BIN:?}
SOCK=qel-e2e-$$-$RANDOM
WORK=$(mktemp -d /tmp/qel-e2e-XXXXXX)
cleanup() { tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -rf "$WORK" "$WORK.tmux.conf"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }

start() {  # start a shell in an 80x25 pane (COLS, ROWS: another size; TERM xterm-256color), in $WORK
  local conf=$WORK.tmux.conf
  printf 'set -g status off\nset -g default-terminal xterm-256color\n' > "$conf"
  tmux -L "$SOCK" -f "$conf" new-session -d -s t -x "${COLS:-80}" -y "${ROWS:-25}" -c "$WORK" \
    "env -u TMUX PS1='$ ' bash --norc --noprofile"
  wait_for '$' 5
}
# end_terminal: ends the pane's tmux server and waits until it is gone, so that the next start
# gets a server of its own (a new session asked of a server still shutting down fails).
end_terminal() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  local i=0
  while tmux -L "$SOCK" has-session 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
}
keys() { tmux -L "$SOCK" send-keys -t t "$@"; }
screen() { tmux -L "$SOCK" capture-pane -p -t t; }
# wait_for TEXT [SECONDS]: until the pane shows TEXT
wait_for() {
  local text=$1 limit=${2:-10} i=0
  while ! screen | grep -qF -- "$text"; do
    sleep 0.1; i=$((i + 1))
    [ $i -ge $((limit * 10)) ] && fail "waited for: $text"
  done
}
# wait_gone TEXT [SECONDS]: until the pane no longer shows TEXT
wait_gone() {
  local text=$1 limit=${2:-10} i=0
  while screen | grep -qF -- "$text"; do
    sleep 0.1; i=$((i + 1))
    [ $i -ge $((limit * 10)) ] && fail "still showing: $text"
  done
}
# fresh: clear the pane and wait until it is clear
fresh() { keys clear Enter; wait_gone "${1:-CONTINUE}"; }
# the terminal is usable again: a command typed at the shell prompt echoes and runs
terminal_sane() {
  keys "stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' +; echo" Enter
  wait_for "icanon+echo+" 5
}
# start_qelshell: a copy of the shell (nothing may touch the built program file) started in
# the pane with /bin/sh as its interpreter, up to its banner
start_qelshell() {
  cp "$BIN/qelshell" "$WORK/qelshell"
  [ "${KEEP_TONES:-0}" = 1 ] || tones_off "$WORK/qelshell"
  start
  keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
  wait_for "Hit any key"
}
# tones_off FILE: the program file's settings with the time tones off (as saved), so that a
# test that runs at a quarter hour is not held up by a chime taking its keys
tones_off() {
  python3 - "$1" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
image = len(data) - 9288
for offset in (9262, 9267):  # SaveFlags and its copy of the last save: bit 1, the tones
    data[image + offset] &= 0xFD
open(path, "wb").write(bytes(data))
PY
}
# past_menu: past the menu that start-up shows once (after the banner's pause), at the prompt
past_menu() {  # the menu start-up shows (after the banner's pause), or the prompt
  local i=0
  until screen | grep -qF -e "QEL MENU" -e ')'; do
    sleep 0.1; i=$((i + 1)); [ $i -ge 100 ] && fail "neither menu nor prompt"
  done
  sleep 0.3
  if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU"; fi
  wait_for ')'
}
# The program under the reminder screen or an alarm: vi, and whether it comes back untouched.
cursor() { tmux -L "$SOCK" display -p -t t '#{cursor_x},#{cursor_y}'; }
# vi_with_a_line FILE: vi on FILE (no swap file, no viminfo), in insert mode after "first
# line"; VI_SCREEN and VI_CURSOR keep the pane and the cursor as they are then
vi_with_a_line() {
  printf 'set nocompatible\nset noswapfile\nset viminfo=\n' > "$WORK/vimrc"
  keys "vi -u $WORK/vimrc -N $1" Enter
  wait_for "$(basename "$1")" 10
  keys "ifirst line"
  wait_for "first line" 5
  sleep 0.5
  VI_SCREEN=$(screen)
  VI_CURSOR=$(cursor)
}
# vi_as_before_then_write FILE: the pane and the cursor as vi_with_a_line kept them; vi, still
# in insert mode (it saw none of the keys meanwhile), takes " and more" and writes FILE
vi_as_before_then_write() {
  sleep 0.5
  [ "$(screen)" = "$VI_SCREEN" ] || fail "vi's screen changed"
  [ "$(cursor)" = "$VI_CURSOR" ] || fail "vi's cursor moved: $(cursor), was $VI_CURSOR"
  keys " and more"
  sleep 0.3
  keys Escape
  sleep 0.3  # apart, or the terminal's Escape and ":" read as Alt-:
  keys ":wq" Enter
  wait_for ')' 10
  [ "$(cat "$1")" = "first line and more" ] || fail "the file holds: $(cat "$1")"
}
