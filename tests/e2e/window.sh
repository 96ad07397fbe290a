#!/bin/bash
# The programs in terminals of fewer than 25 rows: qelshell at 80 x 24 (prompt, a command,
# the menu, the reminder screen, the reminder pop-up over a program, the exit's question on
# row 0), and the PC's blue in 24-bit
# colour or the terminal's own.
. "$(dirname "$0")/lib.sh"
cp "$BIN/MANUAL.QEL" "$WORK/MANUAL.QEL"

ROWS=24 start_qelshell
keys Space
past_menu
keys "echo one; echo two" Enter
wait_rows 2 "two"  # the line and its output
wait_prompt
screen | grep -qF "Please enlarge" && fail "the program runs at 80 x 24"
keys F1
wait_for "HIT ANY KEY FOR COMMAND LINE"
screen | grep -qF "F2  EXIT" || fail "the menu's commands"
keys Space
wait_gone "HIT ANY KEY FOR COMMAND LINE"
keys F7
wait_for "Set present time"
screen | grep -qF "END :message line" || fail "the reminder window whole"
keys Escape
wait_gone "Set present time"
wait_prompt
keys "cat" Enter          # the reminder pop-up over a running program, whole at 24 rows
# the line ran: the cursor left the prompt for the start of the row below
line_ran() { [ "$(cursor | cut -d, -f1)" = 0 ]; }
wait_until "cat to start" line_ran
keys M-k
wait_for "Set date : "
screen | grep -qF "Set present time" || fail "the pop-up's time line"
screen | grep -qF "END :message line" || fail "the pop-up whole"
keys Escape
wait_gone "Set present time"
keys C-c
wait_prompt
keys F2
wait_for "Save changes"   # the save question on row 0, in view
keys n
wait_for "to exit"
keys Space
wait_for '$'
terminal_sane
end_terminal

# The command screen's blue: the PC's 0000AA with 24-bit colour, the terminal's own with
# QEL_PALETTE=terminal.
blue_cells() { tmux -L "$SOCK" capture-pane -p -e -t t; }
for palette in pc terminal; do
  start
  cp "$BIN/qelshell" "$WORK/qelshell"
  tones_off "$WORK/qelshell"
  extra=""; [ $palette = terminal ] && extra="QEL_PALETTE=terminal"
  keys "COLORTERM=truecolor $extra COMSPEC=/bin/sh $WORK/qelshell" Enter
  wait_for "Hit any key"
  keys Space
  past_menu
  if [ $palette = pc ]; then
    blue_cells | grep -qF '48;2;0;0;170' || fail "the PC's blue in 24-bit colour"
  else
    blue_cells | grep -qF '48;2;' && fail "QEL_PALETTE=terminal keeps the terminal's colours"
    blue_cells | grep -qE '\[([0-9;]*;)?44m' || fail "the terminal's own blue"
  fi
  end_terminal
done
echo PASS
