# Helpers for driving the real programs in a tmux pane.
# Each test gets its own tmux server and a fresh working directory.
set -u
BIN=${BIN:?}
SOCK=qel-e2e-$$-$RANDOM
WORK=$(mktemp -d /tmp/qel-e2e-XXXXXX)
cleanup() { tmux -L "$SOCK" kill-server 2>/dev/null || true; rm -rf "$WORK" "$WORK.tmux.conf" "$WORK.faketime" "$WORK.faketime.new"; }
trap cleanup EXIT

# fail WHY: the test fails, showing WHY, the pane, and $ALSO_SHOW (what the pane should show)
fail() { echo "FAIL: $*"; echo "--- screen:"; screen; [ -z "${ALSO_SHOW:-}" ] || printf '%s\n' "$ALSO_SHOW"; exit 1; }

# How long a wait may take before it fails: generous, so that a busy machine never trips it
# (a wait ends as soon as what it waits for is there). WAIT_LIMIT=SECONDS in the environment
# changes it.
WAIT_LIMIT=${WAIT_LIMIT:-30}
# wait_until WHAT COMMAND...: until COMMAND succeeds; after WAIT_LIMIT seconds the test fails,
# saying that it waited for WHAT, with the pane
wait_until() {
  local what=$1 deadline=$((SECONDS + WAIT_LIMIT))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "waited for: $what"
    sleep "${POLL:-0.1}"
  done
}
shows() { screen | grep -qF -- "$1"; }
# The pane the helpers act on: t, the one start made; PANE=u before a helper's name another
# of the test's server.
keys() { tmux -L "$SOCK" send-keys -t "${PANE:-t}" "$@"; }
screen() { tmux -L "$SOCK" capture-pane -p -t "${PANE:-t}"; }
cursor() { tmux -L "$SOCK" display -p -t "${PANE:-t}" '#{cursor_x},#{cursor_y}'; }

start() {  # start a shell in an 80x25 pane (COLS, ROWS: another size; TERM xterm-256color), in $WORK
  local conf=$WORK.tmux.conf
  printf 'set -g status off\nset -g default-terminal xterm-256color\n' > "$conf"
  tmux -L "$SOCK" -f "$conf" new-session -d -s t -x "${COLS:-80}" -y "${ROWS:-25}" -c "$WORK" \
    "env -u TMUX PS1='$ ' QEL_HISTFILE=$WORK/.qel_history bash --norc --noprofile"
  wait_for '$'
}
# end_terminal: ends the pane's tmux server and waits until it is gone, so that the next start
# gets a server of its own (a new session asked of a server still shutting down fails).
server_gone() { ! tmux -L "$SOCK" has-session 2>/dev/null; }
end_terminal() {
  tmux -L "$SOCK" kill-server 2>/dev/null || true
  wait_until "the terminal's tmux server to end" server_gone
}
# wait_for TEXT [SECONDS]: until the pane shows TEXT (SECONDS: a longer limit than WAIT_LIMIT,
# for what comes only after a long wait of the program's own)
wait_for() { WAIT_LIMIT=$(longer "${2:-0}") wait_until "$1" shows "$1"; }
# wait_gone TEXT [SECONDS]: until the pane no longer shows TEXT
not_shown() { ! shows "$1"; }
wait_gone() { WAIT_LIMIT=$(longer "${2:-0}") wait_until "$1 to go" not_shown "$1"; }
longer() { echo $(($1 > WAIT_LIMIT ? $1 : WAIT_LIMIT)); }
# wait_rows N TEXT: until at least N rows of the pane hold TEXT (a typed line and its output)
rows_with() { [ "$(screen | grep -cF -- "$2")" -ge "$1" ]; }
wait_rows() { wait_until "$1 rows with: $2" rows_with "$1" "$2"; }
# at_prompt: the shell waits at an empty command line: the cursor's row is a prompt alone
# ("C:\SUB\)"), the cursor right behind it
at_prompt() {
  local x y row prompt='^[A-Z]:\\[^)]*\)$'
  IFS=, read -r x y <<< "$(cursor)"
  row=$(screen | sed -n "$((y + 1))p")
  [[ $row =~ $prompt ]] && [ "${#row}" -eq "$x" ]
}
# wait_prompt: until the shell has run what it was given and waits at a fresh prompt
wait_prompt() { wait_until "a fresh prompt" at_prompt; }
# at_save_choice: the save notice waits for its choice: its prompt drawn, the cursor behind the
# arrow. (The notice empties the keyboard buffer after drawing, right before it reads: a key
# sent while it still draws can be lost.)
at_save_choice() {
  local x y row
  IFS=, read -r x y <<< "$(cursor)"
  row=$(screen | grep -nF "(S/T/C/?) >>>" | head -1 | cut -d: -f1)
  [ -n "$row" ] && [ "$y" -eq $((row - 1)) ] && [ "$x" -eq 26 ]
}
wait_save_choice() { wait_until "the save notice's choice prompt, the cursor behind it" at_save_choice; }
# fresh: clear the pane and wait until it is clear
fresh() { keys clear Enter; wait_gone "${1:-CONTINUE}"; }
# the terminal is usable again: a command typed at the shell prompt echoes and runs
terminal_sane() {
  keys "stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' +; echo" Enter
  wait_for "icanon+echo+"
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
# past_menu: past the menu that start-up shows once (after the banner's pause) and the macro
# editor and the colour command show when they end: a key leaves it; at the prompt
past_menu() {
  wait_for "QEL MENU"
  keys Space
  wait_gone "QEL MENU"
  wait_prompt
}
# The program under the reminder screen or an alarm: vi, and whether it comes back untouched.
# vi_started: vi's screen of empty lines (its "[New]" on the last row may go again when vi
# redraws for the window's size)
vi_started() { screen | grep -qxE '~ *'; }
# vi_inserted TEXT: vi in insert mode, TEXT the first line, the cursor behind it (vi has drawn
# all it will for the keys)
vi_inserted() { shows "-- INSERT --" && [ "$(cursor)" = "${#1},0" ] && screen | head -1 | grep -qx -- "$1"; }
# vi_with_a_line FILE: vi on FILE (no swap file, no viminfo), in insert mode after "first
# line"; VI_SCREEN and VI_CURSOR keep the pane and the cursor as they are then
vi_with_a_line() {
  printf 'set nocompatible\nset noswapfile\nset viminfo=\n' > "$WORK/vimrc"
  keys "vi -u $WORK/vimrc -N $1" Enter
  wait_until "vi's screen of empty lines" vi_started
  keys "ifirst line"
  wait_until "vi in insert mode after: first line" vi_inserted "first line"
  VI_SCREEN=$(screen)
  VI_CURSOR=$(cursor)
}
# vi_as_before_then_write FILE: the pane and the cursor as vi_with_a_line kept them; vi, still
# in insert mode (it saw none of the keys meanwhile), takes " and more" and writes FILE
vi_as_before() { [ "$(screen)" = "$VI_SCREEN" ] && [ "$(cursor)" = "$VI_CURSOR" ]; }
vi_as_before_then_write() {
  wait_until "vi's screen and cursor (at $VI_CURSOR) as before" vi_as_before
  keys " and more"
  wait_until "vi in insert mode after: first line and more" vi_inserted "first line and more"
  keys Escape
  wait_gone "-- INSERT --"  # apart, or the terminal's Escape and ":" read as Alt-:
  keys ":wq" Enter
  wait_prompt
  [ "$(cat "$1")" = "first line and more" ] || fail "the file holds: $(cat "$1")"
}
# page_to_end END_TEXT: readqel paged on with PgDn from the page shown until a page shows
# END_TEXT, every page's screen kept in $WORK/seen
page_to_end() {
  local end=$1 shown page
  : > "$WORK/seen"
  for ((page = 0; page < 200; page++)); do
    shown=$(screen)
    printf '%s\n' "$shown" >> "$WORK/seen"
    printf '%s\n' "$shown" | grep -qF -- "$end" && return
    keys NPage
    wait_until "PgDn to move the page" page_moved
  done
  fail "never reached the page showing: $end"
}

# page_moved: the pane shows another page than $shown, the same in two looks (not one half
# drawn)
page_moved() {
  local now
  now=$(screen)
  [ "$now" != "$shown" ] && sleep 0.1 && [ "$(screen)" = "$now" ]
}
