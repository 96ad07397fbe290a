#!/bin/bash
# An alarm in a terminal of 80 x 24, where the terminal shows a window of the 25-row screen:
# the alarm's message is on the pane's top row, at the prompt and over a running program. Two
# reminders are set through the reminder screen (F7), at 1:00 and 1:01 pm, on a copy of the
# program file and on the test's clock (started at 12:30 pm), which is then moved on to a few
# seconds before each alarm's minute instead of waiting for it.
. "$(dirname "$0")/lib.sh"

top_row() { screen | head -1; }
# reminder_fields MINUTE MESSAGE: from the reminder's "Reminder #" field, its time (a fresh
# reminder's field starts at 1:00 pm; MINUTE 0 to 9 is spun in its last digit), its date
# (today) and its message; back in the "Reminder #" field
reminder_fields() {
  local minute=$1 message=$2 i
  keys PgUp
  wait_for "Time :  1:00" 5
  if [ "$minute" -gt 0 ]; then
    keys Enter Enter  # past the hour and the tens of minutes
    for ((i = 0; i < minute; i++)); do keys Right; done
    wait_for "Time :  1:0$minute" 5
    keys Enter
  fi
  keys PgDn End  # the date field starts at today, End takes it and goes to the message
  wait_for "Date : $(LC_ALL=C test_date '+%B %-d, %Y')" 5
  keys Right
  keys -l "$message"
  wait_for "$message" 5
  keys Home  # ends the message, back in the "Reminder #" field
  wait_for "Time :  1:0$minute pm" 5
  wait_for "Day of week : $(LC_ALL=C test_date +%A)" 5
}
# alarm_on_top MESSAGE: the alarm comes (within a background round or two of its minute) and
# shows on the pane's top row; F3 answers it and it goes
alarm_on_top() {
  wait_for "$1" 40
  top_row | grep -qF "$1" || fail "the alarm \"$1\" is not on the top row"
  keys F3
  wait_gone "$1" 10
}

use_test_clock
clock_at 12:30:00
ROWS=24 start_qelshell
keys Space
past_menu

keys F7
wait_for "Set present time : 12:30 pm" 5
keys Home
wait_for "Reminder # : 1    On" 5
reminder_fields 0 "FIRST ALARM AT THE PROMPT"
keys Right
wait_for "Reminder # : 2 " 5
reminder_fields 1 "SECOND ALARM OVER A PROGRAM"
keys Escape  # leaves the field and the key loop
wait_for " To save changes - Type F6 " 5
keys Escape  # closes without saving
wait_gone "Set present time" 5

# At the prompt.
clock_at 12:59:55
alarm_on_top "FIRST ALARM AT THE PROMPT"
wait_for ')' 5

# Over a program that waits for its input.
keys "cat > /dev/null" Enter
clock_at 13:00:55
alarm_on_top "SECOND ALARM OVER A PROGRAM"
keys "typed after the alarm" Enter
wait_for "typed after the alarm" 5
keys C-d
keys "echo done-\$((6 * 7))" Enter
wait_for "done-42" 10
echo PASS
