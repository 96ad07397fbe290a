#!/bin/bash
# Pasted bursts of 2,000 keys (capitals among them, which come with Shift, and Alt keys) at the
# banner, at the menu, at the help box and at F10's screen: each screen takes them in order
# without hanging and answers the next key after them.
. "$(dirname "$0")/lib.sh"
burst=""
while [ ${#burst} -lt 2000 ]; do burst+="abcdefghijklmNOPQRSTuvwxyz"; done
burst=${burst:0:2000}
paste() { keys -l "$burst"; keys M-x M-x; keys -l "$burst"; sleep 2; }
# the line editor is back and runs a command (a full line takes only Enter: the burst's line
# runs in the interpreter and is not found)
answers() {
  keys Escape
  sleep 0.5
  if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU" 10; fi
  keys Enter
  sleep 1
  keys "echo alive-$1" Enter
  wait_for "alive-$1" 10
  sleep 0.5
  [ "$(screen | grep -c "alive-$1")" -ge 2 ] || fail "no command ran after the burst at $1"
  keys "clear" Enter
  wait_gone "alive-$1" 10
}

start_qelshell
paste
answers banner
keys F1
wait_for "QEL MENU" 5
paste
answers menu
keys M-h
wait_for "ALT-H....." 5
paste
answers help
keys F10
wait_for "Press Key Combination to EDIT" 5
paste
answers F10
echo PASS
