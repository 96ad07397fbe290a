#!/bin/bash
# A child's underline reaches the terminal, which the PC's colour screen cannot show: printf's
# underlined word at the prompt (and not the prompt after it); vim's cursor line with
# 'cursorline' on the whole window of a 120 x 40 pane; the Alt-K pop-up's cells over that line
# carry no underline, and the line is underlined again once the pop-up has gone.
. "$(dirname "$0")/lib.sh"

# underlined ROW: a letter a column of the pane's row (from 1): "u" underlined, "." not
underlined() {
  tmux -L "$SOCK" capture-pane -e -N -p -t t | sed -n "$1p" | python3 -c '
import re, sys
line, out, on = sys.stdin.read().rstrip("\n"), [], False
for part in re.split(r"(\x1b\[[0-9;]*m)", line):
    if part.startswith("\x1b["):
        for code in (part[2:-1] or "0").split(";"):
            if code in ("0", "24"): on = False
            if code == "4": on = True
    else:
        out += ["u" if on else "."] * len(part)
print("".join(out))'
}
# row_of TEXT: the first pane row (from 1) showing TEXT
row_of() { screen | grep -nF -- "$1" | head -1 | cut -d: -f1; }

COLS=120 ROWS=40 start_qelshell
keys Space
past_menu
keys "printf 'plain \\033[4munder\\033[24m plain\\n'" Enter
wait_for "plain under plain" 5
wait_for ')' 5
row=$(row_of "plain under plain")
[ "$(underlined "$row" | cut -c1-17)" = "......uuuuu......" ] || fail "printf's underline: $(underlined "$row")"
case "$(underlined $((row + 1)))" in *u*) fail "the prompt after it is underlined" ;; esac

command -v vim > /dev/null || { echo "PASS (no vim: the full-screen part skipped)"; exit 0; }
printf 'line one\nline two\nline three\n' > "$WORK/lines.txt"
keys "vim -u NONE -N -i NONE -c 'set cursorline' $WORK/lines.txt" Enter
wait_for "line three" 10
keys j  # the cursor line is the pane's second row, where the pop-up's top border is
# underlined_from ROW N: the first N cells of the pane's row ROW are underlined
underlined_from() { [ "$(underlined "$1" | cut -c1-"$2")" = "$(printf 'u%.0s' $(seq "$2"))" ]; }
wait_until "vim's cursor line underlined" underlined_from 2 8
[ "$(underlined 1 | cut -c1-8)" = "........" ] || fail "the line the cursor left is underlined"
keys M-k
wait_for "Set present time :" 10
line=$(underlined 2)
border=$(screen | sed -n 2p | sed 's/╔.*//' | wc -m)  # the border's first column
[ "${line:0:8}" = "uuuuuuuu" ] || fail "the cursor line beside the pop-up: $line"
case "${line:$((border - 1)):40}" in *u*) fail "the pop-up's border is underlined: $line" ;; esac
[ "${line:100:20}" = "$(printf 'u%.0s' $(seq 20))" ] || fail "the cursor line right of the PC screen: $line"
keys Escape
wait_gone "Set present time" 10
wait_until "the cursor line underlined across the window after the pop-up" underlined_from 2 120
keys ":q!" Enter
wait_for ')' 10
echo PASS
