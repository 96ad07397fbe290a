#!/bin/bash
# Where a save goes, in a real terminal: started from a path of more than 60 characters, F6
# writes that file and no other; a program file made read-only brings the path request,
# where another file's path is refused (and that file stays as it was) and the right path
# saves; a program file moved away is found at the path typed; S copies the saved file to a
# mapped drive, and the copy starts with the same settings.
. "$(dirname "$0")/lib.sh"
sum() { sha1sum < "$1"; }
define_macro() {  # key, text
  keys F10; wait_for "Press Key Combination to EDIT"
  keys "$1"; wait_for "Enter Macro:"
  keys "$2" Enter; wait_gone "Enter Macro:"
  past_menu
}
leave() {  # F2 with everything saved: the marquee, then a key
  keys F2; wait_for "Press any key to exit"; keys x; wait_for "rc=0"; fresh "rc=0"
}
run() {  # program [environment]
  keys "${2:-} COMSPEC=/bin/sh $1; echo rc=\$?" Enter; wait_for "Hit any key"; keys Space; past_menu
}

deep=$WORK/deep0001/deep0002/deep0003/deep0004/deep0005/deep0006
mkdir -p "$deep" "$WORK/usb" "$WORK/moved"
cp "$BIN/qelshell" "$deep/qelshell"
cp "$BIN/qelshell" "$WORK/qelshell"
echo "not a program" > "$WORK/other.txt"
original=$(sum "$BIN/qelshell")
start

# A deep install directory: the DOS path has more than 60 characters.
run "$deep/qelshell"
define_macro S-F1 "echo deep-macro"
keys F6
wait_for "Factors have been saved to C:"
wait_save_choice
keys Space
wait_gone "Factors have been saved"
[ "$(sum "$deep/qelshell")" != "$original" ] || fail "the deep program file was not written"
[ "$(sum "$WORK/qelshell")" = "$original" ] || fail "another copy was written"
leave

# Read-only: the path request; another file is refused, the right path saves.
run "$WORK/qelshell"
define_macro S-F1 "echo ro-macro"
chmod 555 "$WORK/qelshell"
other=$(sum "$WORK/other.txt")
# The path request is left with Ctrl-C and with Esc, at once: the screen it covered comes
# back, the shell takes lines again, and the macro still counts as unsaved.
for leave_key in C-c Escape; do
  keys F6
  wait_for "pathname  [to abort hit Ctrl-brk then <cr>]"
  keys "$leave_key"
  wait_gone "pathname  [to abort"
  wait_prompt
  keys "echo left-by-$leave_key" Enter
  wait_rows 2 "left-by-$leave_key"  # a line ran after $leave_key at the path request
  wait_prompt
  keys F2
  wait_for "Save changes (Y/N)"
  keys Escape
  wait_gone "Save changes (Y/N)"
  wait_prompt
  [ "$(sum "$WORK/qelshell")" = "$original" ] || fail "the read-only file was changed"
done
keys F6
wait_for "Unable to open file. Please enter the full pathname"
wait_for "pathname  [to abort hit Ctrl-brk then <cr>]"
keys "other.txt" Enter
wait_for "holds no QEL settings at its end"
[ "$(sum "$WORK/other.txt")" = "$other" ] || fail "the other file was changed"
[ "$(sum "$WORK/qelshell")" = "$original" ] || fail "the read-only file was changed"
chmod 755 "$WORK/qelshell"
keys "qelshell" Enter
wait_for "Factors have been saved to QELSHELL"
wait_save_choice
keys Space
wait_gone "Factors have been saved"
[ "$(sum "$WORK/qelshell")" != "$original" ] || fail "the typed path was not saved"

# Moved away while running: the file is found at the typed path.
mv "$WORK/qelshell" "$WORK/moved/qelshell"
define_macro S-F2 "echo moved-macro"
keys F6
wait_for "Unable to open file."
keys 'moved\qelshell' Enter
wait_for 'Factors have been saved to MOVED\QELSHELL'
wait_save_choice
keys Space
wait_gone "Factors have been saved"
leave
grep -qF "echo moved-macro" "$WORK/moved/qelshell" || fail "the moved file holds the new macro"

# S: a copy on drive D, which starts with the same settings.
run "$WORK/moved/qelshell" "QEL_DRIVES=D=$WORK/usb"
keys F6
wait_for "(S/T/C/?) >>>"
wait_save_choice
keys s
wait_for "Save - >>>"
keys e
wait_for "Drive E: is not mapped to a host directory"
keys d Enter
wait_gone "Save - >>>"
copied() { cmp -s "$WORK/usb/qelshell" "$WORK/moved/qelshell"; }
wait_until "a copy of the saved file on drive D" copied
leave
run "$WORK/usb/qelshell"
keys F1
wait_for "QEL MENU"
screen | grep -qF "echo moved-macro" || fail "the copy's menu holds the macro"
keys Space
wait_gone "QEL MENU"
leave
terminal_sane
# A program file whose image start-up repaired (the word between the menu's planes broken):
# F6 writes it, and the next start finds a sound image.
cp "$BIN/qelshell" "$WORK/repaired"
python3 - "$WORK/repaired" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, "rb").read())
plane_word = len(data) - 9288 + 5194
data[plane_word:plane_word + 2] = (1234).to_bytes(2, "little")
open(path, "wb").write(bytes(data))
PY
keys "COMSPEC=/bin/sh $WORK/repaired; echo rc=\$?" Enter
wait_for "Hit any key"
keys Space
past_menu
define_macro S-F3 "echo repaired-macro"
keys F6
wait_for "Factors have been saved to"
wait_save_choice
screen | grep -qF "holds no QEL settings" && fail "the repaired program file was refused"
keys Space
wait_gone "Factors have been saved"
leave
python3 - "$WORK/repaired" <<'PY' || fail "the repaired file's image is not sound after the save"
import sys
data = open(sys.argv[1], "rb").read()
image = data[-9288:]
assert image[5194:5196] == (2000).to_bytes(2, "little")
assert b"echo repaired-macro" in image
PY

# A program file on a small file system without room for a copy of it (a tmpfs the test
# mounts, as root only): F6 says why, with the write's message, then asks for a path; Esc
# leaves the request and the changes stay unsaved; the file is as it was.
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: a save on a full file system needs root to mount a small tmpfs"
else
  mkdir -p "$WORK/small"
  size=$(( $(stat -c %s "$BIN/qelshell") + 256 * 1024 ))
  mount -t tmpfs -o size=$size tmpfs "$WORK/small" || fail "could not mount a small tmpfs"
  trap 'umount -l "$WORK/small" 2>/dev/null; cleanup' EXIT
  cp "$BIN/qelshell" "$WORK/small/qelshell"
  small_before=$(sum "$WORK/small/qelshell")
  run "$WORK/small/qelshell"
  define_macro S-F4 "echo small-macro"
  dd if=/dev/zero of="$WORK/small/filler" bs=4k 2>/dev/null || true
  keys F6
  wait_for "No room for a copy of the program file beside it."
  wait_for "Write to File Error"
  wait_for "pathname  [to abort hit Ctrl-brk then <cr>]"
  keys Escape
  wait_gone "pathname  [to abort"
  [ "$(sum "$WORK/small/qelshell")" = "$small_before" ] || fail "the program file on the full file system changed"
  keys F2
  wait_for "Save changes (Y/N)"
  keys Escape
  wait_gone "Save changes (Y/N)"
  rm -f "$WORK/small/filler"
  mount -o remount,size=$((size * 3)) "$WORK/small" || fail "could not give the tmpfs room"
  keys F6
  wait_for "Factors have been saved to"
  wait_save_choice
  keys Space
  wait_gone "Factors have been saved"
  leave
  grep -qF "echo small-macro" "$WORK/small/qelshell" || fail "the save with room again did not write the file"
  umount -l "$WORK/small"
  trap cleanup EXIT
fi
echo PASS
