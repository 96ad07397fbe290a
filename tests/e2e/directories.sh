#!/bin/bash
# Directories as a Linux user has them: a directory deeper than DOS's 63 characters is the one
# prepqel, readqel, bytefix and qelshell act on (never an ancestor); the prompt follows every
# command; a removed current directory leaves the shell usable; the interpreter runs on a
# drive of QEL_DRIVES; a 20 KB variable before COMSPEC; output without a final newline; a
# start in a directory that has been removed.
. "$(dirname "$0")/lib.sh"
DEEP=$WORK/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg/hhhhhhhh
mkdir -p "$DEEP"
cp "$SAMPLE" "$DEEP/MANUAL.QEL"
echo deep > "$DEEP/DEEPFILE.TXT"
echo up > "$WORK/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/UPFILE.TXT"
cp "$SAMPLE" "$WORK/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/MANUAL.QEL"
start

# The small programs in the deep directory.
keys "cd $DEEP && clear" Enter
wait_gone "&& clear"
keys "$BIN/bytefix '*.*'" Enter
wait_for "Operation complete."
screen | grep -qF "DEEPFILE.TXT" || fail "bytefix listed the deep directory"
screen | grep -qF "UPFILE" && fail "bytefix listed an ancestor"
fresh "Operation complete."
keys "$BIN/prepqel" Enter
wait_for "CONTINUE ? (y/n) :"
keys y
wait_for "Operation complete."
LC_ALL=C grep -q -P '[\x80-\xFF]' "$DEEP/MANUAL.QEL" && fail "prepqel left the deep manual"
cmp -s "$SAMPLE" "$WORK/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/MANUAL.QEL" ||
  fail "prepqel rewrote an ancestor's manual"
fresh "Operation complete."
printf '\r\n  the-deep-manual\r\n' > "$DEEP/MANUAL.QEL"
keys "$BIN/readqel" Enter
wait_for "PRESS  ANY  KEY  TO  CONTINUE"
keys Space
wait_for "the-deep-manual"   # not the ancestor's manual
keys q
fresh "the-deep-manual"

# qelshell: cd into the deep directory; its commands run there.
cp "$BIN/qelshell" "$WORK/qelshell"
keys "cd $WORK && clear && DEEP=$DEEP W=$WORK COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
keys 'cd "$DEEP"' Enter
wait_for 'D:\)'
keys "ls; pwd" Enter
wait_for "DEEPFILE.TXT"
wait_for "gg/hhhhhhhh"
screen | grep -qF "UPFILE" && fail "ls ran in an ancestor"

# The prompt follows any command that moves the shell.
keys "clear; true; cd /usr" Enter
wait_for 'C:\USR\)'
keys 'mkdir -p "$W/x" && cd "$W/x"' Enter
wait_for '\X\)'

# The current directory removed: a note, and commands go on in its parent.
keys 'clear; rmdir "$PWD"' Enter
wait_for "no longer exists; running in"
keys "echo still-here" Enter
wait_rows 2 "still-here"  # the line and its output
keys "cd /tmp" Enter
wait_for 'C:\TMP\)'

# Output without a final newline stays on the screen.
keys "clear; printf unended-abc" Enter
wait_for "unended-abc"
wait_prompt  # on a row of its own
end_terminal

# COMSPEC=/bin/sh started on drive D:, and a 20 KB variable before COMSPEC.
mkdir -p "$WORK/d"
start
cat > "$WORK/big.sh" <<END
cd "$WORK/d" && exec env -i BIG=$(head -c 20000 /dev/zero | tr '\0' x) COMSPEC=/bin/sh PATH="\$PATH" \
  TERM="\$TERM" QEL_DRIVES="D=$WORK/d" "$WORK/qelshell"
END
keys "bash $WORK/big.sh" Enter
wait_for "Hit any key"
keys Space
past_menu
wait_for 'D:\)'
keys 'echo "on-d ${#BIG}"' Enter
wait_for "on-d 20000"
end_terminal

# Started in a directory that no longer exists: commands run in its parent, with a note.
start
keys "mkdir $WORK/gone && cd $WORK/gone && rmdir $WORK/gone && COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
wait_for '\GONE\)'
keys 'pwd' Enter
wait_for "no longer exists; running in"
wait_for "$WORK"

# C: mapped to the work directory, so /bin/sh lies on no drive: the interpreter's directory
# gets a drive of its own, and lines run.
end_terminal
start
mkdir -p "$WORK/cdrive"
keys "cd $WORK/cdrive && QEL_DRIVES=C=$WORK/cdrive COMSPEC=/bin/sh $WORK/qelshell" Enter
wait_for "Hit any key"
keys Space
past_menu
wait_for 'C:\)'
keys 'echo interpreter-ran-$((6*7))' Enter
wait_for "interpreter-ran-42"
screen | grep -qF "EXEC of COMMAND.COM failed" && fail "the interpreter outside every drive did not run"
echo PASS
