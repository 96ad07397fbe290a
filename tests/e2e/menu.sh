#!/bin/bash
# The menu and the macro editor in a real terminal: the menu at start, Shift-F1 on a fresh
# program, F10 defining Shift-F1, Shift-F1 typing and running it, F1 showing it NOT SAVED.
. "$(dirname "$0")/lib.sh"
start_qelshell
keys Space
wait_for "QEL MENU"
screen | grep -qF "Q E L S H E L L" || fail "the title with the program's name"
screen | grep -qF "Color 1B" || fail "the colour field"
keys Space
wait_gone "QEL MENU"
wait_prompt
keys S-F1
wait_for "No command entered for this key."
keys F10
wait_for "Press Key Combination to EDIT"
keys S-F1
wait_for "Enter Macro:"
keys "echo macro-ran" Enter
wait_gone "Enter Macro:"
# The editor ends in the menu; a key leaves it.
past_menu
keys S-F1
wait_for "macro-ran"
wait_rows 2 "macro-ran"  # Shift-F1 typed its command and ran it
keys F1
wait_for "QEL MENU"
screen | grep -qF "NOT SAVED" || fail "NOT SAVED in the menu"
screen | grep -qF "echo macro-ran" || fail "the macro in the menu"
keys Space
wait_gone "QEL MENU"
echo PASS
