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
wait_for "quick.txt" 10
sleep 0.5
keys -l "isaved at once"
wait_for "saved at once" 5
keys -l $'\e:wq\r'
wait_for ')' 10
sleep 0.3
[ "$(cat "$WORK/quick.txt" 2>/dev/null)" = "saved at once" ] || fail "vim did not save on a quick Esc :wq; the file holds: $(cat "$WORK/quick.txt" 2>&1)"
keys clear Enter
wait_gone "quick.txt" 10

# Characters beyond code page 437 (Ł, €) beside ones within it (ó, ź is not): byte for byte.
keys "cat > $WORK/typed.txt" Enter
sleep 0.5
keys -l "Łódź €"
keys Enter
sleep 0.3
keys C-d
wait_for ')' 10
sleep 0.3
want=$(printf 'Łódź €\n' | od -An -tx1)
got=$(od -An -tx1 "$WORK/typed.txt" 2>/dev/null)
[ "$got" = "$want" ] || fail "cat received: $got (wanted $want)"
echo PASS
