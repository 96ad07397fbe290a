#!/bin/bash
# F5 in a real terminal: the chart in the renderer's sixteen colours, 1 and E making the whole
# screen yellow on blue at once with "Color" red in the menu, programs started afterwards
# writing yellow on blue, F6, F2 and a new start bringing the colours back, and on a
# monochrome adapter the question before anything else.
. "$(dirname "$0")/lib.sh"
esc=$'\e'
screen_sgr() { tmux -L "$SOCK" capture-pane -p -e -t t; }
row_sgr() { screen_sgr | grep -F -- "$1"; }
start_qelshell
keys Space
past_menu
keys F5
wait_for "Enter Command Screen Color [1B]"
# Samples in their own colours: black on black, yellow on blue, bright white on white.
row_sgr "(0) Black" | grep -qF "${esc}[30m${esc}[40m 00" || fail "sample 00"
row_sgr "(1) Blue" | grep -qF "${esc}[44m 10" || fail "the blue background"
row_sgr "(1) Blue" | grep -qF "${esc}[93m 1E" || fail "sample 1E"
row_sgr "(7) White" | grep -qF "${esc}[97m 7F" || fail "sample 7F"
keys 1 E Escape
wait_for "Color 1E"
row_sgr "Changes" | grep -qF "${esc}[31mColor${esc}[93m${esc}[44m 1E" || fail "the word Color in red"
keys Space
wait_gone "QEL MENU"
keys "ls --color=never" Enter
wait_for "qelshell"
keys "printf 'printed-%s\\n' after" Enter
wait_for "printed-after"
wait_prompt
# One colour on the whole screen, the children's output included.
sgr=$(screen_sgr | grep -o "${esc}\[[0-9;]*m" | sort -u | tr -d '\033' | tr '\n' ' ')
[ "$sgr" = "[44m [93m " ] || fail "colours other than yellow on blue: $sgr"

# Saved, left and started again: the colours are back, the word Color no longer red, and
# no switch record red either (the clock switched off before the save).
keys F4
wait_for "The clock display is OFF"
keys F6
wait_for "Factors have been saved to C:"
wait_save_choice
keys Space
wait_gone "Factors have been saved"
keys F2
wait_for "Press any key to exit"
keys x
wait_gone "Press any key to exit"
wait_for '$'
keys clear Enter
wait_gone "printed-after"
keys "COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
wait_for "QEL MENU"
screen | grep -qF "Color 1E" || fail "the saved colour in the menu"
row_sgr "Changes" | grep -qF "${esc}[31mColor" && fail "Color still red after the save"
row_sgr "Changes" | grep -qF "Clock OFF" || fail "the saved clock switch in the menu"
row_sgr "Changes" | grep -qF "${esc}[31m" && fail "a switch record still red after the restart: $(row_sgr Changes | cat -v)"
keys Space
wait_gone "QEL MENU"
wait_prompt
keys "printf 'printed-%s\\n' again" Enter
wait_for "printed-again"
wait_prompt
sgr=$(screen_sgr | grep -o "${esc}\[[0-9;]*m" | sort -u | tr -d '\033' | tr '\n' ' ')
[ "$sgr" = "[44m [93m " ] || fail "colours after the restart: $sgr"

# A monochrome adapter asks first; N leaves everything, Y goes on to the chart.
tmux -L "$SOCK" respawn-pane -k -t t "env -u TMUX PS1='$ ' bash --norc --noprofile"
keys clear Enter
wait_gone "printed-again"
keys "QEL_DISPLAY=mda COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "QEL MENU"  # no banner pause on a monochrome adapter: the menu at once
keys Space
wait_gone "QEL MENU"
wait_prompt

keys F5
wait_for "A Monochrome adapter will display shades of Gray. Continue (Y/N)? : [Y]"
keys Enter x n
wait_gone "Monochrome adapter"
screen | grep -qF "Enter Command Screen Color" && fail "N went on"
keys F5
wait_for "Continue (Y/N)?"
keys y
wait_for "Enter Command Screen Color [07]"
keys Escape
wait_for "QEL MENU"
keys Space
wait_gone "QEL MENU"
echo PASS
