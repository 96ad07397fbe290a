#!/bin/bash
# Saving and leaving in a real terminal, on a copy of the program file: a macro, F6 with the
# full notice and its choice box, T for the terse form, F2 straight to the marquee and out
# with code 0; the next start shows the macro (not red), " NONE    " and the run count one
# up; F2 after a change shows the summary, N leaves the file as it was; the terminal is as
# before the program started.
. "$(dirname "$0")/lib.sh"
modes() { tmux -L "$SOCK" display -p -t t '#{cursor_flag} #{keypad_cursor_flag} #{keypad_flag} #{insert_flag} #{wrap_flag} #{alternate_on} #{mouse_any_flag}'; }
stamp() { stat -c '%s %Y %y' "$WORK/qelshell"; sha1sum < "$WORK/qelshell"; }
run_qelshell() { keys "COMSPEC=/bin/sh $WORK/qelshell; echo rc=\$?" Enter; wait_for "Hit any key"; }

cp "$BIN/qelshell" "$WORK/qelshell"
start
before_modes=$(modes)
run_qelshell
keys Space
past_menu

keys F10
wait_for "Press Key Combination to EDIT"
keys S-F1
wait_for "Enter Macro:"
keys "echo macro-one" Enter
wait_gone "Enter Macro:"
past_menu

keys F6
wait_for "Factors have been saved to C:"
wait_save_choice
screen | grep -qF "The changed factors have been saved." || fail "the full notice"
screen | grep -qF "(C)ancel message in future" || fail "the choice box"
screen | grep -qF "(S/T/C/?) >>>" || fail "the choice prompt"
keys t
wait_gone "The changed factors have been saved."
wait_save_choice
screen | grep -qF "Factors have been saved to C:" || fail "the terse notice"
keys Space
wait_gone "Factors have been saved"
wait_prompt

keys F2
wait_for "Press any key to exit - <ESC> to abort Exit"
screen | grep -qF "Save changes" && fail "a question with nothing changed"
keys x
wait_for "rc=0"
[ "$(modes)" = "$before_modes" ] || fail "terminal modes: $(modes) against $before_modes"
terminal_sane

# The next start: run count 002, the macro stored and not red, nothing unsaved.
fresh "rc=0"
run_qelshell
screen | grep -q "QELSHELL Ver 1.30.* 002" || fail "the run count one up"
keys Space  # (dropped by the banner's pause, which a saved start has)
wait_for "QEL MENU"
screen | grep -qF "echo macro-one" || fail "the saved macro in the menu"
screen | grep -qF " NONE    " || fail "the save state NONE"
line=$(tmux -L "$SOCK" capture-pane -e -p -t t | grep -F "echo macro-one")
case "$line" in *$'\e[31m'echo*|*$'\e[31;'*echo*|*';31m'echo*) fail "the macro shown red: $line" ;; esac
keys Space
wait_gone "QEL MENU"
wait_prompt

# A change, then F2: the summary with "* macros"; N leaves the file untouched.
keys F10
wait_for "Press Key Combination to EDIT"
keys S-F2
wait_for "Enter Macro:"
keys "echo macro-two" Enter
wait_gone "Enter Macro:"
past_menu
file_before=$(stamp)
sleep 1.1  # a write now would show in the modification time
keys F2
wait_for "Save changes (Y/N)"
screen | grep -qF "* macros" || fail "the summary's mark for macros"
screen | grep -qF "  colors" || fail "a blank before colors"
keys n
wait_for "Press any key to exit"
keys x
wait_for "rc=0"
[ "$(stamp)" = "$file_before" ] || fail "N changed the program file"
[ "$(modes)" = "$before_modes" ] || fail "terminal modes after N"
terminal_sane
echo PASS
