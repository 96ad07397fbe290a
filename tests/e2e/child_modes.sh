#!/bin/bash
# Programs run from qelshell in a real terminal leave nothing behind: after each child's
# sequences, a command typed at the prompt shows as typed and runs as shown. Insert mode, the
# line-drawing set, a hidden cursor, saved and restored cursors with their character set,
# broken and cut UTF-8. The interpreter is /bin/sh, whose printf knows octal escapes only.
. "$(dirname "$0")/lib.sh"
start_qelshell
keys Space
past_menu
cursor_flag() { tmux -L "$SOCK" display -p -t t '#{cursor_flag}'; }
cursor_hidden() { [ "$(cursor_flag)" = 0 ]; }
cursor_shown() { [ "$(cursor_flag)" = 1 ]; }
# run LINE: types LINE at the prompt and waits until it has run, at the next prompt
run() { keys "$1" Enter; wait_for ")$1"; wait_prompt; }
# one_key KEY: KEY alone, taken before the next (the editor drops repeats)
one_key() { local before; before=$(cursor); keys "$1"; wait_until "the editor to take $1" cursor_moved "$before"; }
cursor_moved() { [ "$(cursor)" != "$1" ]; }

# Insert mode: the line shows what runs. The editor overwrites: "h" becomes "Z".
run "printf '\\e[4h'"
keys "echo hello"
wait_for ")echo hello"
for i in 1 2 3 4 5; do one_key Left; done  # one at a time: the editor drops repeats
one_key Z
keys Enter
wait_for "Zello"
wait_prompt
screen | grep -q '^C:.*)echo Zello$' || fail "the line does not show what ran"
screen | grep -qx "Zello" || fail "what ran"
# The line-drawing set: the prompt and the output stay letters.
run "printf '\\e(0'"
run "echo qqxx"
screen | grep -qx "qqxx" || fail "the line-drawing set reached the shell"
screen | grep -q '^C:.*)echo qqxx$' || fail "the prompt in line-drawing characters"

# A hidden cursor while the child runs (until the test lets it end), the shell's cursor back
# at the prompt.
mkfifo "$WORK/go"
keys "tput civis; read -r go < go" Enter
wait_until "the child's hidden cursor" cursor_hidden
timeout 20 sh -c "echo go > $WORK/go" || fail "the child did not wait for its input"
wait_prompt
wait_until "the cursor back at the prompt" cursor_shown

# Save and restore: the ANSI driver's own, and ESC 7 / ESC 8 with the character set.
run "printf 'ab\\e[sXY\\e[uZ\\n'"
screen | grep -qx "abZY" || fail "ESC[s and ESC[u"
run "printf '\\e(0\\e7\\e(Bxx\\e8qq\\e(B\\n'"
screen | grep -qx "──" || fail "ESC 8 brought back the line-drawing set"
run "echo after-restore"
screen | grep -qx "after-restore" || fail "the shell after ESC 8"

# Broken UTF-8 in place; a character cut at the end of a child is dropped.
run "printf 'na\\357ve is a word of French origin\\n'"
screen | grep -qx "na?ve is a word of French origin" || fail "a stray byte shown in place"
run "printf 'ab\\342\\224'"
run "printf '\\303\\251t\\303\\251\\n'"
screen | grep -qx "été" || fail "the next child's text after a cut character"
screen | grep -q "^C:.*[^?])printf '.303" || fail "the prompt after a cut character"
echo PASS
