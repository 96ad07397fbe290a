#!/bin/bash
# The programs in terminals narrower than 80 columns (a default kitty window is 71 x 20):
# qelshell at 71 x 20 reaches its prompt, keeps a command's output in view, keeps the cursor
# in view while a long line is typed past the window's right edge, shows its menu; the
# reminder window at 60 x 20 shows whole from side to side; readqel at 71 x 20 pages to the
# end with every line's start seen; below 60 columns the terminal is asked to grow.
. "$(dirname "$0")/lib.sh"
cp "$BIN/MANUAL.QEL" "$WORK/MANUAL.QEL"

# pane_cursor: the pane's cursor as COL,ROW, and whether it shows
pane_cursor() { tmux -L "$SOCK" display -p -t t '#{cursor_x},#{cursor_y},#{cursor_flag}'; }
# wait_cursor COL,ROW,SHOWN: until the pane's cursor is there
cursor_at() { [ "$(pane_cursor)" = "$1" ]; }
wait_cursor() { wait_until "the cursor at $1 (COL,ROW,SHOWN)" cursor_at "$1"; }

COLS=71 ROWS=20 start_qelshell
screen | grep -qF "Please enlarge" && fail "the program runs at 71 x 20"
keys Space
past_menu
# On the shell's blue screen a command and its output stay in view above the prompt: the
# blank blue rows below it show nothing, and the window keeps the rows that do.
keys "echo after-the-menu" Enter
wait_rows 2 "after-the-menu"  # the line and its output
wait_prompt
prompt_row=$(screen | grep -n ')' | tail -1 | cut -d: -f1)
row=$((prompt_row - 1))
prompt_line() { screen | sed -n "${prompt_row}p" | sed 's/ *$//'; }
prompt_length=$(prompt_line | tr -d '\n' | wc -m)
# Typed up to two columns before the window's edge the window stays at the left edge; one
# more and it shows the PC screen's last 71 columns, the cursor in view after the text.
fill=$((68 - prompt_length))
keys "echo $(printf '%*s' $((fill - 5)) '' | tr ' ' a)"
wait_cursor "68,$row,1"
prompt_line | grep -q '^C:' || fail "the prompt's start at the left edge"
keys "b"
wait_cursor "60,$row,1"
prompt_line | grep -q 'ab$' || fail "the typed text at the cursor"
prompt_line | grep -q '^C:' && fail "the window at the right edge"
keys "cdefghijk"
wait_cursor "69,$row,1"
prompt_line | grep -q 'abcdefghijk$' || fail "the line's end in view"
for col in 68 67 66 65 64 63 62 61 60; do  # one key at a time, each seen taken
  keys BSpace
  wait_cursor "$col,$row,1"
done
keys BSpace
wait_cursor "68,$row,1"   # back at the left edge
prompt_line | grep -q '^C:' || fail "the window back at the left edge"
keys C-u
keys F1
wait_for "QEL MENU"
screen | grep -qF "F10 EDIT KEYS" || fail "the menu's right-hand commands"
keys Space
wait_gone "QEL MENU"

# The reminder window is 50 columns wide from column 16: at 60 columns the window starts on
# column 6, so both of its sides show.
tmux -L "$SOCK" resize-window -t t -x 60 -y 20
keys F7
wait_for "Set present time"
sides=$(screen | grep -F "Set present time")
[ "${sides:10:1}" = "║" ] && [ "${sides:59:1}" = "║" ] || fail "the reminder window whole across: '$sides'"
keys Escape
wait_gone "Set present time"
tmux -L "$SOCK" resize-window -t t -x 59 -y 20
wait_for "Please enlarge the terminal to at least 60 x 20"
tmux -L "$SOCK" resize-window -t t -x 71 -y 20
wait_gone "Please enlarge"
wait_for ')'
keys F2
wait_for "Save changes"  # the command history changed
keys n
wait_for "to exit" 15
keys Space
wait_for '$' 15
terminal_sane
end_terminal

# readqel: PgDn from the first screen to the end; each line of the manual is seen with its
# first 71 columns (what the left edge shows).
COLS=71 ROWS=20 start
keys "$BIN/readqel $WORK/MANUAL.QEL" Enter
wait_for "READQEL.EXE is a simple facility"
keys Space
wait_for "Start  File"
page_to_end "▲  End"  # the bar's start: its "File" is past column 71
missing=$(python3 - "$WORK/MANUAL.QEL" "$WORK/seen" <<'PY'
import sys
manual = open(sys.argv[1], "rb").read().decode("cp437").replace("\r", "").split("\n")
seen = {line.rstrip() for line in open(sys.argv[2], encoding="utf-8").read().split("\n")}
for line in manual:
    start = line[:71].rstrip()
    if start and start not in seen:
        print(repr(start))
        break
PY
)
[ -z "$missing" ] || fail "a line passed unseen: $missing"
keys q
wait_gone "▲  End"
terminal_sane
echo PASS
