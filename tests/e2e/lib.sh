# Helpers for driving the real programs in a tmux pane.
# Each test gets its own tmux server and a fresh working directory.
set -u
BIN=${BIN:?}
SOCK=qel-e2e-$$-$RANDOM
WORK=$(mktemp -d /tmp/qel-e2e-XXXXXX)
cleanup() { tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -rf "$WORK" "$WORK.tmux.conf" "$WORK.faketime" "$WORK.faketime.new"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen; exit 1; }

start() {  # start a shell in an 80x25 pane (COLS, ROWS: another size; TERM xterm-256color), in $WORK
  local conf=$WORK.tmux.conf
  printf 'set -g status off\nset -g default-terminal xterm-256color\n' > "$conf"
  tmux -L "$SOCK" -f "$conf" new-session -d -s t -x "${COLS:-80}" -y "${ROWS:-25}" -c "$WORK" \
    "env -u TMUX PS1='$ ' QEL_HISTFILE=$WORK/.qel_history bash --norc --noprofile"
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
# the pane with /bin/sh as its interpreter (on the test's clock after use_test_clock), up to
# its banner
start_qelshell() {
  cp "$BIN/qelshell" "$WORK/qelshell"
  [ "${KEEP_TONES:-0}" = 1 ] || tones_off "$WORK/qelshell"
  start
  keys "${ON_TEST_CLOCK:+$ON_TEST_CLOCK }COMSPEC=/bin/sh $WORK/qelshell" Enter
  wait_for "Hit any key"
}

# The test's clock. A program started with $ON_TEST_CLOCK before its name (start_qelshell does
# so after use_test_clock) runs under libfaketime (Debian's faketime): its wall clock, and that
# of every process it starts, is the host's plus the offset the test keeps in $WORK.faketime,
# read again at every look at the time. So the test moves the time of day forward to where it
# wants it instead of waiting for it. The monotonic clock is left alone: timer ticks, pacing
# and timeouts run in real time, whatever the machine's load.
CLOCK_OFFSET=0
use_test_clock() {
  local lib
  for lib in /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 ""; do
    [ -f "$lib" ] && break
  done
  [ -n "$lib" ] || { echo "FAIL: libfaketime is missing (Debian's package faketime)"; exit 1; }
  set_clock_offset 0
  ON_TEST_CLOCK="LD_PRELOAD=$lib FAKETIME_TIMESTAMP_FILE=$WORK.faketime FAKETIME_NO_CACHE=1 FAKETIME_DONT_FAKE_MONOTONIC=1"
}
# set_clock_offset SECONDS: the test's clock that far from the host's (written whole, so a
# program never reads half an offset)
set_clock_offset() {
  CLOCK_OFFSET=$1
  printf '%+d\n' "$1" > "$WORK.faketime.new"
  mv "$WORK.faketime.new" "$WORK.faketime"
}
test_clock_ns() { echo $(($(date +%s%N) + CLOCK_OFFSET * 1000000000)); }
test_clock_s() { echo $(($(date +%s) + CLOCK_OFFSET)); }
# test_date FORMAT: date(1)'s FORMAT of the test's clock
test_date() { date -d "@$(test_clock_s)" "$1"; }
# clock_at HH:MM:SS: the test's clock at that time of today
clock_at() { set_clock_offset $(($(date -d "today $1" +%s) - $(date +%s))); }
# clock_forward SECONDS: the test's clock moved on by that much (never back: nothing for 0 or less)
clock_forward() { [ "$1" -le 0 ] || set_clock_offset $((CLOCK_OFFSET + $1)); }
# clock_before_minute SECONDS: the test's clock moved on to that many seconds before the next
# change of the minute
clock_before_minute() {
  local now target
  now=$(test_clock_s)
  target=$((now - now % 60 + 60 - $1))
  [ "$target" -gt "$now" ] || target=$((target + 60))
  clock_forward $((target - now))
}
# tones_off FILE: the program file's settings with the time tones off (as saved), so that a
# test that runs at a quarter hour is not held up by a chime taking its keys
# (the image's size and offsets come from the build's own layout, checked there at compile time)
tones_off() {
  local layout
  layout=$("$BIN/../tools/make_settings_image" --layout) || fail "no settings layout from the build"
  env $layout python3 - "$1" <<'PY'
import os, sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
image = len(data) - int(os.environ["IMAGE_SIZE"])
tones = int(os.environ["TONES_ON_BIT"])
for name in ("SAVE_FLAGS_AT", "LAST_SAVE_FLAGS_AT"):  # SaveFlags and its copy of the last save
    data[image + int(os.environ[name])] &= 0xFF & ~tones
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
# page_to_end END_TEXT: readqel paged on with PgDn from the page shown until a page shows
# END_TEXT, every page's screen kept in $WORK/seen
page_to_end() {
  local end=$1 shown last="" page i
  : > "$WORK/seen"
  for ((page = 0; page < 200; page++)); do
    shown=$(screen)
    [ "$shown" = "$last" ] && { sleep 0.2; shown=$(screen); }
    printf '%s\n' "$shown" >> "$WORK/seen"
    printf '%s\n' "$shown" | grep -qF -- "$end" && return
    last=$shown
    keys NPage
    i=0
    while [ "$(screen)" = "$shown" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    [ $i -ge 50 ] && fail "waited for PgDn to move the page"
  done
  fail "never reached the page showing: $end"
}
