#!/bin/bash
# Pasted bursts of 2,000 keys (capitals among them, which come with Shift, and Alt keys) at the
# banner, at the menu, at the help box and at F10's screen: each screen takes them in order
# without hanging and answers the next key after them.
. "$(dirname "$0")/lib.sh"
burst=""
while [ ${#burst} -lt 2000 ]; do burst+="abcdefghijklmNOPQRSTuvwxyz"; done
burst=${burst:0:2000}
paste() { keys -l "$burst"; keys M-x M-x; keys -l "$burst"; }
# answers WHERE: the line editor is back and runs a command (a full line takes only Enter: the
# burst's line runs in the interpreter and is not found). The burst's end may still be coming
# in, and a full line drops the keys waiting behind a key it refuses: the command is typed
# again until it has run (its output alone on a row).
ran() { screen | grep -qx "alive-$1"; }
answers() {
  local deadline=$((SECONDS + WAIT_LIMIT)) i
  # F10's key prompt ends with Escape, once it has taken the burst
  if shows "Press Key Combination to EDIT"; then keys Escape; wait_gone "Press Key Combination to EDIT"; fi
  until ran "$1"; do
    [ $SECONDS -lt $deadline ] || fail "no command ran after the burst at $1"
    if shows "QEL MENU"; then keys Space; wait_gone "QEL MENU"; continue; fi
    keys Enter "echo alive-$1" Enter
    for ((i = 0; i < 50; i++)); do
      ran "$1" || shows "QEL MENU" && break
      sleep 0.1
    done
  done
  keys "clear" Enter
  wait_gone "alive-$1"
  wait_prompt
}

start_qelshell
paste
answers banner
keys F1
wait_for "QEL MENU"
paste
answers menu
keys M-h
wait_for "ALT-H....."
paste
answers help
keys F10
wait_for "Press Key Combination to EDIT"
paste
answers F10
echo PASS
