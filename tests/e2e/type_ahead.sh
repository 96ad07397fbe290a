#!/bin/bash
# Keys typed while a command runs in an interpreter of its own (COMSPEC=/bin/sh, a fresh one
# per line) outlive it: `sleep 1` Enter and at once a line behind it runs that line when sleep
# ends, none of it lost or cut; two lines typed ahead run one after the other, in order.
. "$(dirname "$0")/lib.sh"
start_qelshell
keys Space
past_menu

keys "sleep 1" Enter "echo ahead-\$((40+2))" Enter
wait_for "ahead-42"
screen | grep -qF "not found" && fail "part of the typed-ahead line ran on its own"

keys "sleep 1" Enter "echo first-\$((1+1))" Enter "echo second-\$((2+2))" Enter
wait_for "second-4"
screen | grep -qF "not found" && fail "part of a typed-ahead line ran on its own"
[ "$(screen | grep -nF -e first-2 -e second-4 | grep -vF echo | cut -d: -f2)" = "$(printf 'first-2\nsecond-4')" ] \
  || fail "the lines typed ahead ran in order"
