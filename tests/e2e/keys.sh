#!/bin/bash
# Keys reach a program run from qelshell exactly as typed, however fast: vim's Esc and ":wq"
# arriving in one read save the file (the Shift of ":" is kept), and characters outside code
# page 437 typed into `cat > file` arrive as the user's UTF-8.
. "$(dirname "$0")/lib.sh"
start_qelshell
keys Space
past_menu

# Esc and ":wq" Return written to the terminal at once, as a quick typist's keys come.
printf 'set nocompatible\nset noswapfile\nset viminfo=\n' > "$WORK/vimrc"
keys "vi -u $WORK/vimrc -N $WORK/quick.txt" Enter
wait_until "vi's screen of empty lines" vi_started
keys -l "isaved at once"
wait_until "vi in insert mode after: saved at once" vi_inserted "saved at once"
keys -l $'\e:wq\r'
wait_prompt
[ "$(cat "$WORK/quick.txt" 2>/dev/null)" = "saved at once" ] || fail "vim did not save on a quick Esc :wq; the file holds: $(cat "$WORK/quick.txt" 2>&1)"
keys clear Enter
wait_gone "quick.txt"
wait_prompt

# Characters beyond code page 437 (Ł, €) beside ones within it (ó, ź is not): byte for byte.
# cursor_at X,Y: the cursor there (the pane was cleared: the line that starts cat on row 0,
# its typed line on row 1)
cursor_at() { [ "$(cursor)" = "$1" ]; }
keys "cat > $WORK/typed.txt" Enter
wait_until "the line that starts cat to run" cursor_at 0,1
keys -l "Łódź €"
keys Enter
wait_until "cat to take the typed line" cursor_at 0,2
keys C-d
wait_prompt
want=$(printf 'Łódź €\n' | od -An -tx1)
got=$(od -An -tx1 "$WORK/typed.txt" 2>/dev/null)
[ "$got" = "$want" ] || fail "cat received: $got (wanted $want)"
echo PASS
