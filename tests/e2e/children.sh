#!/bin/bash
# What children of qelshell see of the terminal, and what the terminal keeps: TERM with
# sixteen colours and no COLORTERM, vim's search highlight black on brown (not bright cyan),
# bold cyan apart from the shell's bright cyan text, `clear` emptying the scrollback, and at
# F2 the shell's last picture kept with the user's prompt on the row below its output.
. "$(dirname "$0")/lib.sh"
printf 'hello world\nfoo bar\nhello again\n' > "$WORK/f.txt"
colours() { tmux -L "$SOCK" capture-pane -p -e -t t; }
history_size() { tmux -L "$SOCK" display -p -t t '#{history_size}'; }

cp "$BIN/qelshell" "$WORK/qelshell"
tones_off "$WORK/qelshell"
start
keys "COLORTERM=truecolor QEL_PALETTE=terminal COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu

keys "echo \"term=\$TERM colorterm=\${COLORTERM-none}\"" Enter
wait_for "colorterm=none"
screen | grep -qE "term=xterm(-16color)? colorterm=none" || fail "a terminal of sixteen colours for the child"

keys "printf '\\033[1;36mBOLDCYAN\\033[0m\\n'" Enter
printed() { screen | grep -qx "$1"; }  # a row of the child's output (the typed line holds it too)
wait_until "the child's BOLDCYAN" printed BOLDCYAN
colours | grep -F "BOLDCYAN" | grep -qE '\[(1;)?96m[^m]*BOLDCYAN' && fail "bold cyan drawn as the shell's own bright cyan"
colours | grep -F "BOLDCYAN" | grep -qE '36m[^m]*BOLDCYAN' || fail "bold cyan drawn in cyan"

keys "vim -u NONE -N -c 'set hlsearch' f.txt" Enter
wait_for "hello again"
keys "/hello" Enter
# vim puts the cursor on the match last, after the redraw with the highlight
match_cursor() { [ "$(cursor)" = "0,2" ]; }
wait_until "vim's cursor on the match in row 3" match_cursor
line=$(colours | grep -F "again" | head -1)
pen=${line%%hello*}  # the sequences before the highlighted word
case "$pen" in *30m* | *"[30;"*) ;; *) fail "vim's search highlight in black: $pen" ;; esac
case "$pen" in *43m*) ;; *) fail "vim's search highlight on brown: $pen" ;; esac
case "$pen" in *96m*) fail "vim's search highlight in the shell's bright cyan: $pen" ;; esac
keys ":q!" Enter
wait_gone "hello again"

keys "seq 1 200" Enter
wait_until "seq's last line" printed 200
[ "$(history_size)" -gt 100 ] || fail "the output reached the scrollback"
keys "clear" Enter
scrollback_empty() { [ "$(history_size)" -eq 0 ]; }
wait_until "clear to empty the scrollback" scrollback_empty

keys "echo last-output-line" Enter
wait_until "the child's last-output-line" printed last-output-line
wait_prompt
keys F2
wait_for "Save changes"  # the command history changed
keys n
wait_for "to exit"
keys Space
wait_gone "to exit"
keys "echo user-again" Enter
wait_for "user-again"
out=$(screen | grep -n "last-output-line" | tail -1 | cut -d: -f1)
back=$(screen | grep -n '^\$ echo user-again' | cut -d: -f1)
[ -n "$out" ] || fail "the shell's last output stays at the end"
[ -n "$back" ] && [ "$back" -eq $((out + 2)) ] || fail "the user's prompt on the row below the shell's prompt"
screen | grep -q "to exit" && fail "the exit's prompt is not kept"
terminal_sane
echo PASS
