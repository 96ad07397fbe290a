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
wait_for "QEL MENU"
keys Space
wait_gone "QEL MENU"
wait_for ')'

clock() { screen | tail -1 | cut -c34-48; }
shown_time() { test_date +%l:%M | sed 's/^ *//'; }  # the 12-hour clock, no leading blank
wait_for "$(shown_time)" 5
screen | tail -1 | grep -qE '^ {34,35}[0-9]{1,2}:[0-9]{2} (am|pm|noon|midnight)' || fail "the clock at columns 33 to 47"
# No colour change from the top of the screen to the clock: it is in the command-screen
# colour, light cyan on blue.
colours=$(tmux -L "$SOCK" capture-pane -e -p -t t | grep -o $'\e\\[[0-9;]*m' | sort -u | tr -d '\n')
[ "$colours" = $'\e[44m\e[96m' ] || fail "colours on the screen: $(printf %q "$colours")"

keys F4
wait_for "The clock display is OFF" 5
[ -z "$(clock | tr -d ' ')" ] || fail "the clock still shows: $(clock)"
keys F4
wait_gone "The clock display is OFF" 5
wait_for "$(shown_time)" 5

keys F3
wait_for "Time tones are ON" 5
keys F1
wait_for "QEL MENU" 5
screen | grep -qF "Time tones ON " || fail "the tones' state in the menu"
tmux -L "$SOCK" capture-pane -e -p -t t | grep -q $'\e\\[31m[^\e]*ON ' || fail "the tones' state in red"
keys Space
wait_gone "QEL MENU" 5
# The reminder screen with the tones on (F7, Home, Esc, Esc), then `clear`: the clock field
# is back at once, not at the next minute.
keys F7
wait_for "Set present time :" 5
keys Home
sleep 0.3
keys Escape
sleep 0.3
keys Escape
wait_gone "Set present time :" 5
keys clear Enter
wait_for "$(shown_time)" 2
keys F3
wait_for "Time tones are OFF" 5

# A minute's change while a program runs: the clock field, blanked as the program starts,
# stays as it is until the shell waits for keys again, and then shows the new minute. The
# program runs until the test lets it end.
mkfifo "$WORK/go"
keys "echo waiting-\$((2 * 3)); read -r go < go; echo ended-\$((6 * 7))" Enter  # the output differs from the typed line
wait_for "waiting-6" 10
sleep 1
during=$(clock)
minute=$(test_date +%M)
clock_before_minute 3
for _ in $(seq 100); do [ "$(test_date +%M)" != "$minute" ] && break; sleep 0.1; done
[ "$(test_date +%M)" != "$minute" ] || fail "the test's clock did not reach the next minute"
sleep 2
[ "$(clock)" = "$during" ] || fail "the clock moved while the program ran: $(clock)"
timeout 5 sh -c "echo go > $WORK/go" || fail "the program did not wait for its input"
wait_for "ended-42" 10
wait_for "$(shown_time)" 5
# A minute's change at the prompt.
before=$(clock)
clock_before_minute 3
for _ in $(seq 100); do [ "$(clock)" != "$before" ] && break; sleep 0.1; done
[ "$(clock)" != "$before" ] || fail "the clock did not move on with the minute"
[ "$(clock | tr -s ' ' | sed 's/^ //;s/ [a-z]*$//')" = "$(shown_time)" ] || fail "the new minute: $(clock)"
echo PASS
