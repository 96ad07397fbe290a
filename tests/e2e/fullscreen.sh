#!/bin/bash
# A full-screen program gets the whole window: vim in a 120 x 40 pane run from qelshell sees
# 120 x 40 and draws on all of it, follows a resize of the window, has the Alt-K pop-up shown
# over it and its screen given back, and after :q the PC screen is back as it was.
. "$(dirname "$0")/lib.sh"
command -v vim > /dev/null || { echo "SKIP: no vim"; exit 0; }
COLS=120 ROWS=40 start_qelshell
keys Space
sleep 0.5
if screen | grep -qF "QEL MENU"; then keys Space; wait_gone "QEL MENU"; fi
wait_for ')'
keys "echo before-vim" Enter
wait_for "before-vim" 5
sleep 0.5
before=$(screen)

# size_is COLS ROWS: vim says its size on its command line (asked again until it does: a
# resize that reaches vim after the question redraws over its answer)
size_is() {
  local i=0
  while [ $i -lt 10 ]; do
    keys ":echo &columns &lines" Enter
    sleep 0.5
    screen | grep -qF -- "$1 $2" && return
    i=$((i + 1))
  done
  fail "vim does not say $1 $2"
}
row() { screen | sed -n "$1p"; }
keys "vim -u NONE -N -i NONE $WORK/note.txt" Enter
# vim's screen of empty lines ("note.txt" [New] on its last row may go again when vim redraws
# for the window's size, which a busy machine can make come after it)
i=0
until screen | grep -qxE '~ *'; do
  [ $i -lt 100 ] || fail "waited for vim's screen of empty lines"
  sleep 0.1
  i=$((i + 1))
done
size_is 120 40
keys "ihello from vim" Escape
keys ":set ruler" Enter
wait_for "hello from vim" 5
sleep 0.5
[ "$(row 39)" = "~" ] || fail "vim draws on the window's 39th row"
[ "$(screen | wc -l)" -ge 40 ] || fail "the whole window"
editor=$(screen)

# The pop-up shows over the editor; Escape gives its screen back untouched.
keys M-k
wait_for "Set date : " 5
[ "$(row 39)" = "~" ] || fail "the editor's rows beyond the PC screen stay under the pop-up"
sleep 0.3
keys Escape
wait_gone "Set present time" 5
sleep 0.5
[ "$(screen)" = "$editor" ] || { echo "--- before the pop-up:"; echo "$editor"; fail "the editor's screen is not given back"; }

# A resize of the window while vim runs reaches it.
tmux -L "$SOCK" resize-window -t t -x 100 -y 30
size_is 100 30
tmux -L "$SOCK" resize-window -t t -x 120 -y 40
size_is 120 40

# After :q the PC screen is back as it was, the command line below it.
keys ":q!" Enter
wait_for ")vim -u NONE" 5
sleep 0.5
after=$(screen)
lines=$(echo "$before" | grep -n "before-vim$" | tail -1 | cut -d: -f1)
[ "$(echo "$after" | head -n "$lines")" = "$(echo "$before" | head -n "$lines")" ] ||
  { echo "--- before vim:"; echo "$before"; fail "the PC screen is not back as it was"; }
echo "$after" | sed -n "$((lines + 1))p" | grep -q ')vim -u NONE' || fail "the command line after vim"
# Line output keeps 80 columns.
keys "stty size" Enter
wait_for "25 80" 5
echo PASS
