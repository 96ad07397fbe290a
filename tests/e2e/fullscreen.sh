#!/bin/bash
# A full-screen program gets the whole window: vim in a 120 x 40 pane run from qelshell sees
# 120 x 40 and draws on all of it, follows a resize of the window, has the Alt-K pop-up shown
# over it and its screen given back, and after :q the PC screen is back as it was.
. "$(dirname "$0")/lib.sh"
command -v vim > /dev/null || { echo "SKIP: no vim"; exit 0; }
COLS=120 ROWS=40 start_qelshell
keys Space
past_menu
keys "echo before-vim" Enter
wait_for "before-vim"
wait_prompt
before=$(screen)

# size_is COLS ROWS: vim says its size on its command line (asked again until it does: a
# resize that reaches vim after the question redraws over its answer)
size_is() {
  local deadline=$((SECONDS + WAIT_LIMIT)) i
  while [ $SECONDS -lt $deadline ]; do
    keys ":echo &columns &lines" Enter
    for ((i = 0; i < 20; i++)); do
      screen | grep -qF -- "$1 $2" && return
      sleep 0.1
    done
  done
  fail "vim does not say $1 $2"
}
row() { screen | sed -n "$1p"; }
# (the ruler set from the start: the screen kept for the pop-up holds nothing that vim's
# redraw for a size told again would take away, as a command's echo on the last row)
keys "vim -u NONE -N -i NONE -c 'set ruler' $WORK/note.txt" Enter
# vim's screen of empty lines ("note.txt" [New] on its last row may go again when vim redraws
# for the window's size, which a busy machine can make come after it)
wait_until "vim's screen of empty lines" vi_started
size_is 120 40
keys "ihello from vim" Escape
wait_for "hello from vim"
# out of insert mode: the ruler alone on the last row, the cursor on the last letter typed
ruler() { screen | tail -1 | grep -qxE ' +1,14 +All' && [ "$(cursor)" = 13,0 ]; }
wait_until "vim's ruler at 1,14, the cursor there" ruler
[ "$(row 39)" = "~" ] || fail "vim draws on the window's 39th row"
[ "$(screen | wc -l)" -ge 40 ] || fail "the whole window"
editor=$(screen)

# The pop-up shows over the editor; Escape gives its screen back untouched.
keys M-k
wait_for "Set date : "
[ "$(row 39)" = "~" ] || fail "the editor's rows beyond the PC screen stay under the pop-up"
keys Escape
wait_gone "Set present time"
given_back() { [ "$(screen)" = "$editor" ]; }
ALSO_SHOW="--- before the pop-up:
$editor" wait_until "the editor's screen given back" given_back

# A resize of the window while vim runs reaches it.
tmux -L "$SOCK" resize-window -t t -x 100 -y 30
size_is 100 30
tmux -L "$SOCK" resize-window -t t -x 120 -y 40
size_is 120 40

# After :q the PC screen is back as it was, the command line below it.
keys ":q!" Enter
wait_for ")vim -u NONE"
wait_prompt
after=$(screen)
lines=$(echo "$before" | grep -n "before-vim$" | tail -1 | cut -d: -f1)
[ "$(echo "$after" | head -n "$lines")" = "$(echo "$before" | head -n "$lines")" ] ||
  { echo "--- before vim:"; echo "$before"; fail "the PC screen is not back as it was"; }
echo "$after" | sed -n "$((lines + 1))p" | grep -q ')vim -u NONE' || fail "the command line after vim"
# Line output keeps 80 columns.
keys "stty size" Enter
wait_for "25 80"
echo PASS
