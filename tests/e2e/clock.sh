#!/bin/bash
# The clock in a real terminal: on the bottom row in the command-screen colour with the time
# of day, F4 hiding and showing it, F3's message and its red state in the menu, the clock
# moving on at the minute, standing still while a program runs (the hooks in) and going on
# afterwards. The program runs on the test's clock, which starts at a whole minute and is moved
# on to a few seconds before each change of the minute the test watches.
. "$(dirname "$0")/lib.sh"
use_test_clock
clock_at 10:41:00  # a minute for the checks before the first change
start_qelshell  # its tones off, so that no chime takes the test's keys
keys Space
past_menu

clock() { screen | tail -1 | cut -c34-48; }
shown_time() { test_date +%l:%M | sed 's/^ *//'; }  # the 12-hour clock, no leading blank
wait_for "$(shown_time)"
screen | tail -1 | grep -qE '^ {34,35}[0-9]{1,2}:[0-9]{2} (am|pm|noon|midnight)' || fail "the clock at columns 33 to 47"
# No colour change from the top of the screen to the clock: it is in the command-screen
# colour, light cyan on blue.
colours=$(tmux -L "$SOCK" capture-pane -e -p -t t | grep -o $'\e\\[[0-9;]*m' | sort -u | tr -d '\n')
[ "$colours" = $'\e[44m\e[96m' ] || fail "colours on the screen: $(printf %q "$colours")"

keys F4
wait_for "The clock display is OFF"
[ -z "$(clock | tr -d ' ')" ] || fail "the clock still shows: $(clock)"
keys F4
wait_gone "The clock display is OFF"
wait_for "$(shown_time)"

keys F3
wait_for "Time tones are ON"
keys F1
wait_for "QEL MENU"
screen | grep -qF "Time tones ON " || fail "the tones' state in the menu"
tmux -L "$SOCK" capture-pane -e -p -t t | grep -q $'\e\\[31m[^\e]*ON ' || fail "the tones' state in red"
keys Space
wait_gone "QEL MENU"
# The reminder screen with the tones on (F7, Home, Esc, Esc), then `clear`: the clock field
# is back at once, not at the next minute.
# (Early in a minute, so that the field's coming back cannot be the next minute's change.)
[ $(($(test_clock_s) % 60)) -lt 20 ] || { clock_before_minute 0; wait_for "$(shown_time)"; }
keys F7
wait_for "Set present time :"
keys Home
wait_for "Reminder # :"
keys Escape
wait_for " To save changes - Type F6 "
keys Escape
wait_gone "Set present time :"
minute=$(test_date +%M)
keys clear Enter
wait_for "$(shown_time)"
[ "$(test_date +%M)" = "$minute" ] || fail "the clock field came back only with the next minute"
keys F3
wait_for "Time tones are OFF"

# A minute's change while a program runs: the clock field, blanked as the program starts,
# stays as it is until the shell waits for keys again, and then shows the new minute. The
# program runs until the test lets it end.
mkfifo "$WORK/go"
keys "echo waiting-\$((2 * 3)); read -r go < go; echo ended-\$((6 * 7))" Enter  # the output differs from the typed line
wait_for "waiting-6"
clock_blank() { [ -z "$(clock | tr -d ' ')" ]; }
wait_until "the clock field blanked as the program started" clock_blank
during=$(clock)
minute=$(test_date +%M)
clock_before_minute 3
minute_changed() { [ "$(test_date +%M)" != "$minute" ]; }
wait_until "the test's clock to reach the next minute" minute_changed
# Something that must not happen: a clock that moved would show the new minute by then.
sleep 2
[ "$(clock)" = "$during" ] || fail "the clock moved while the program ran: $(clock)"
timeout 20 sh -c "echo go > $WORK/go" || fail "the program did not wait for its input"
wait_for "ended-42"
wait_for "$(shown_time)"
# A minute's change at the prompt.
before=$(clock)
clock_before_minute 3
clock_moved() { [ "$(clock)" != "$before" ]; }
wait_until "the clock to move on with the minute" clock_moved
[ "$(clock | tr -s ' ' | sed 's/^ //;s/ [a-z]*$//')" = "$(shown_time)" ] || fail "the new minute: $(clock)"
echo PASS
