#!/bin/bash
# Reminders in a real terminal, on a copy of the program file. The reminder screen (F7) sets
# three reminders through its own fields and puts the program's clock at 10:58 am (its own
# DOS clock; the host's is never touched). While a program started from the prompt waits for
# the test, the first reminder fires at 10:59 and not before: its message on row 0, F3 answers
# it and row 0 comes back; the second one of that minute is left unanswered and leaves "!" in
# the top right corner, which stays until the screen (here the Alt-K pop-up) has been opened
# and closed. F6 in that pop-up, after an edit, saves only once the program has ended, and the
# program ends normally. The minute up to 10:59 is not waited for: the program runs on the
# test's clock, which is moved on to a few seconds before 10:59. Over vi, the third reminder
# fires once the clock is moved to its minute, and vi's screen and cursor are as before and it
# gets its keys again; Alt-K, Alt-C and Y end another vi with "          Program aborted by
# user." (its process gone) and a fresh prompt. After F2 (which saves nothing more) and a new
# start the reminders saved from the pop-up are shown again. About a minute and a half, most
# of it the background's rounds that bring the alarms and the unanswered alarm's own time.
. "$(dirname "$0")/lib.sh"

row() { screen | sed -n "$(($1 + 1))p"; }
sum() { sha1sum < "$WORK/qelshell"; }
# the screen's look, its colours and the cursor: every key of the screen changes it (a
# digit, a field's highlight or the cursor's place)
look() { cursor; tmux -L "$SOCK" capture-pane -e -p -t t; }
looks_other() { [ "$(look)" != "$1" ]; }
# press KEY [COUNT]: the key COUNT times, one at a time, each taken before the next
press() {
  local i before
  for ((i = 0; i < ${2:-1}; i++)); do
    before=$(look)
    keys "$1"
    POLL=0.02 wait_until "the reminder screen to take $1" looks_other "$before"
  done
}
# type_slowly TEXT: a few characters at a time, as a user types, each few shown before the next
type_slowly() {
  local text=$1 typed=""
  while [ -n "$text" ]; do
    keys -l "${text:0:4}"
    typed+=${text:0:4}
    text=${text:4}
    POLL=0.02 wait_for "\"$typed"
  done
}
# spin FROM TO: the Right presses that take a time field's four columns (hour, tens of
# minutes, minutes, am/pm; Enter between them) from one time to another, each given as
# "hour minute am|pm" on the 12-hour clock; the field is left in its am/pm column.
spin() {
  local fh fm fa th tm ta
  read -r fh fm fa <<< "$1"
  read -r th tm ta <<< "$2"
  fm=$((10#$fm)); tm=$((10#$tm))
  press Right $(((th - fh + 12) % 12)); press Enter
  press Right $(((tm / 10 - fm / 10 + 6) % 6)); press Enter
  press Right $(((tm % 10 - fm % 10 + 10) % 10)); press Enter
  [ "$fa" = "$ta" ] || press Right
}
# present_time: the time the "Set present time" line shows, as "hour minute am|pm"
present_time() {
  local t
  t=$(screen | sed -n 's/.*Set present time : *\([0-9]*\):\([0-9][0-9]\) \([a-z]*\).*/\1 \2 \3/p')
  case "$t" in
    *noon) t="${t% *} pm" ;;
    *midnight) t="${t% *} am" ;;
  esac
  echo "$t"
}
# set_present_time TIME: from the "Reminder #" line, up to "Set present time", its field spun
# to TIME ("10 58 am"); the field is left open in its am/pm column
set_present_time() {
  press Up 2
  press Right  # runs the field
  local now
  now=$(present_time)
  [ -n "$now" ] || fail "no present time on the screen"
  spin "$now" "$1"
}
# set_reminder NUMBER TIME MESSAGE: from the "Reminder #" field of that reminder, its time
# (a fresh reminder's field starts at 1:00 pm), its date (today), its message; back in the
# "Reminder #" field
set_reminder() {
  local n=$1 time=$2 message=$3 h m a
  read -r h m a <<< "$time"
  wait_for "Reminder # : $n "
  press PgUp
  spin "1 00 pm" "$time"
  wait_for "Time : $(printf '%2d' "$h"):$m $a"
  press PgDn  # the date field, which starts at today
  press End   # the date is taken; the message line
  press Right
  type_slowly "$message"
  press Home  # ends the message, back to the "Reminder #" field
  wait_for "Day of week : $(LC_ALL=C test_date +%A)"
}
# leave: F2, and out of the program without saving anything more (N if it asks)
leave() {
  keys F2
  wait_until "the exit's question or its farewell" asked_or_leaving
  if shows "Save changes (Y/N)"; then keys n; fi
  wait_for "Press any key to exit"
  keys x
  wait_until "the program to end" program_ended
  keys clear Enter
  wait_gone ")"
}
asked_or_leaving() { screen | grep -qF -e "Save changes (Y/N)" -e "Press any key to exit"; }
program_ended() { ! pgrep -f "^$WORK/qelshell" > /dev/null; }
# the top right corner: its character as shown
corner() { row 0 | sed 's/.*\(.\)$/\1/'; }
# the blinking white on red of an alarm, on row 0
alarm_colours() { tmux -L "$SOCK" capture-pane -e -p -t t | head -1 | grep -q $'\e\\[5m'; }

command -v vi > /dev/null || { echo "SKIP: no vi"; exit 0; }
use_test_clock
clock_at 10:30:00  # the morning of today, whenever the test runs
start_qelshell
original=$(sum)
keys Space
past_menu

# The screen's own fields: three reminders, then the clock at 10:58 am.
keys F7
wait_for "Set present time :"
keys Home
set_reminder 1 "10 59 am" "ALARM AT ITS MINUTE"
press Right
set_reminder 2 "10 59 am" "LEFT UNANSWERED"
press Right
set_reminder 3 "11 04 am" "OVER THE EDITOR"
set_present_time "10 58 am"
wait_for "Set present time : 10:58 am"
t0=$(test_clock_ns)  # no later than the program's clock is set
keys Escape  # leaves the field, which sets the clock, and the key loop
wait_for " To save changes - Type F6 "
keys Escape  # closes without saving
wait_gone "Set present time"
[ "$(sum)" = "$original" ] || fail "Escape at the closing prompt saved"

# The program runs while the alarms come; it waits until the test writes a line into "go".
mkfifo "$WORK/go"
keys "read -r go < go; echo \$? > run.rc" Enter
# since_set: the seconds the test's clock has gone on since the program's was set to 10:58,
# which is at least as long as the program's clock has gone on since
since_set() { echo $((($(test_clock_ns) - t0) / 1000000000)); }
# Not before its minute: the clock at 10:58 for a few seconds, then moved on to 10:58:52 or a
# little earlier, and watched up to 10:58:59.
no_alarm_until() {  # SECONDS since the clock was set
  while [ "$(since_set)" -lt "$1" ]; do
    row 0 | grep -qF "ALARM AT ITS MINUTE" && fail "the alarm came $(since_set) s after 10:58"
    sleep 0.2
  done
}
no_alarm_until 3
clock_forward $((51 - $(since_set)))
no_alarm_until 59
wait_for "ALARM AT ITS MINUTE" 40
alarm_colours || fail "the alarm's colours on row 0"
row_before_second=$(row 0)
keys F3
wait_gone "ALARM AT ITS MINUTE"
# The second alarm of 10:59 comes in the next round of background work, and nobody answers.
wait_for "LEFT UNANSWERED"
row 0 | grep -qF "LEFT UNANSWERED" || fail "the second alarm not on row 0"
wait_gone "LEFT UNANSWERED" 40
[ "$(corner)" = "!" ] || fail "no unanswered mark in the corner"
[ -f "$WORK/run.rc" ] && fail "the program ended early"

# The pop-up over the program: the mark is still there, the unanswered reminder comes first; an
# edit (a fourth reminder's message), then F6.
keys M-k
wait_for "Set present time :"
[ "$(corner)" = "!" ] || fail "the mark went as the screen opened"
keys Home
wait_for "Reminder # : 2   Unanswered!"
press Right 2
wait_for "Reminder # : 4 "
press End
press Right
type_slowly "SAVED FROM THE POP-UP"
press Up
keys Escape
wait_for " To save changes - Type F6 "
keys F6
wait_gone "Set present time"
[ "$(corner)" != "!" ] || fail "the mark stayed after the screen closed"
sleep 1
[ "$(sum)" = "$original" ] || fail "the program file changed while the program ran"
screen | grep -qF "Factors have been saved" && fail "a save notice while the program ran"

# The program ends as it would have, then the save runs.
timeout 20 sh -c "echo go > $WORK/go" || fail "the program did not wait for its input"
wait_for "Factors have been saved to"
[ "$(cat "$WORK/run.rc" 2>/dev/null)" = 0 ] || fail "the program did not end normally: $(cat "$WORK/run.rc" 2>/dev/null)"
[ "$(sum)" != "$original" ] || fail "the program file was not saved after the program"
wait_for "(S/T/C/?) >>>"
wait_save_choice
keys Space
wait_gone "Factors have been saved"
wait_for ')'

# An alarm over vi: the clock moved to the third reminder's minute in the pop-up.
vi_with_a_line "$WORK/note.txt"
keys M-k
wait_for "Set present time :"
set_present_time "11 04 am"
wait_for "Set present time : 11:04 am"
keys Escape  # sets the clock and closes the screen (nothing was edited: no prompt)
wait_gone "Set present time"
wait_for "OVER THE EDITOR"
alarm_colours || fail "the alarm's colours over vi"
keys F3
wait_gone "OVER THE EDITOR"
vi_as_before_then_write "$WORK/note.txt"

# Alt-K, Alt-C and Y over vi: the program is ended, the prompt comes back.
vi_with_a_line "$WORK/abort.txt"
pgrep -f "$WORK/abort.txt" > /dev/null || fail "no vi process to abort"
keys M-k
wait_for "Set present time :"
keys Home
wait_for "Reminder # :"
keys Escape
wait_for " To save changes - Type F6 "
keys M-c
wait_for " ABORT COMMAND !!! ARE YOU SURE ? (Y/N) "
keys y
wait_for "          Program aborted by user."
wait_prompt
after=$(screen | grep -A1 -F "          Program aborted by user." | tail -1)
case "$after" in C:*')') ;; *) fail "no fresh prompt after the abort: $after" ;; esac
vi_ended() { ! pgrep -f "$WORK/abort.txt" > /dev/null; }
wait_until "vi to end" vi_ended
keys "echo after-\$((6 * 7))" Enter  # the output differs from the typed line
wait_for "after-42"

# F2 (what is saved came from the pop-up's F6), then a new start shows the reminders.
saved=$(sum)
leave
[ "$(sum)" = "$saved" ] || fail "the exit wrote the program file"
keys "$ON_TEST_CLOCK COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
keys F7
wait_for "Set present time :"
keys Home
wait_for "Reminder # : 1   Answered."
screen | grep -qF "ALARM AT ITS MINUTE" || fail "the first reminder's message after the restart"
screen | grep -qF "Time : 10:59 am" || fail "the first reminder's time after the restart"
press Right 3
wait_for "Reminder # : 4 "
screen | grep -qF "SAVED FROM THE POP-UP" || fail "the pop-up's edit after the restart"
keys Escape
wait_for " To save changes - Type F6 "
keys Escape
wait_gone "Set present time"
leave
terminal_sane
echo PASS
