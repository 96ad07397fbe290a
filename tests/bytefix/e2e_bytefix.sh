#!/bin/bash
# bytefix in a real terminal (tmux, 80x25): the checksum of a file named through a mapped
# drive, a wildcard listing of a directory, the names the shell passes (a pattern it
# expanded in a subdirectory, an absolute path, a name with a blank), and the dialogue turning a text with high-bit
# characters into plain ASCII with the defaults; the terminal is sane after each.
# The pane keeps its main screen (alternate-screen off), so the rows bytefix leaves on its
# screen can be read after it has ended, as they stay on a DOS screen.
. "$(dirname "$0")/../e2e/lib.sh"
start() {
  local conf=$WORK.tmux.conf
  printf 'set -g status off\nset -g default-terminal xterm-256color\nset -g alternate-screen off\n' > "$conf"
  tmux -L "$SOCK" -f "$conf" new-session -d -s t -x 80 -y 25 -c "$WORK" \
    "env -u TMUX PS1='$ ' bash --norc --noprofile"
  wait_for '$'
}

mkdir -p "$WORK/NEW" "$WORK/list" "$WORK/sub" "$WORK/abs"
python3 - "$WORK" <<'PY'
import sys
work = sys.argv[1]
def text_with_sum(size, total):
    lines = b"".join(b"Line %d of the sample text.\r\n" % n for n in range(size))[:size - 2] + b"\r\n"
    data = bytearray(lines)
    data[size - 3] = (data[size - 3] + total - sum(data)) % 256
    return bytes(data)
open(work + "/NEW/MYFILE.TXT", "wb").write(text_with_sum(2220, 36))
open(work + "/list/alpha.txt", "wb").write(text_with_sum(2220, 36))
open(work + "/list/report.doc", "wb").write(text_with_sum(5000, 200))
open(work + "/list/empty.dat", "wb").write(b"")
open(work + "/list/readme", "wb").write(b"abc")
open(work + "/sub/one.txt", "wb").write(b"abc")
open(work + "/sub/two.txt", "wb").write(text_with_sum(1500, 77))
open(work + "/abs/b.txt", "wb").write(b"ab")
open(work + "/Long Name.txt", "wb").write(text_with_sum(2220, 36))
line = "Caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00b0 line\r\n".encode("cp437")
open(work + "/cafe.txt", "wb").write(line * 60)
PY
cp "$WORK/cafe.txt" "$WORK/cafe.orig"
start

keys "export QEL_DRIVES='D=$WORK'; clear" Enter
keys "$BIN/bytefix 'D:\\NEW\\MYFILE.TXT'" Enter
wait_for "Operation complete."
screen | grep -qxF " Character count: 2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex" || fail "the checksum row"
terminal_sane

fresh "Operation complete."   # so the wait below sees this run's end, not the last one's
keys "cd list && $BIN/bytefix '*.*'; cd .." Enter
wait_for "Operation complete."
for row in "ALPHA   .TXT      2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex" \
           "REPORT  .DOC      5,000      CHECKSUM (Mod 100h) = 200 decimal, C8 hex" \
           "EMPTY   .DAT      0          CHECKSUM (Mod 100h) = 000 decimal, 00 hex" \
           "README            3          CHECKSUM (Mod 100h) = 038 decimal, 26 hex"; do
  screen | grep -qxF "$row" || fail "the listing row: $row"
done
terminal_sane

fresh "Operation complete."
keys "$BIN/bytefix sub/*.txt \"$WORK/abs/b.txt\" 'Long Name.txt'" Enter
wait_for "Operation complete."
listing=$(screen | sed -n '/^ Character count:$/,/^ Operation complete\.$/p')
expected=" Character count:
sub/one.txt       3          CHECKSUM (Mod 100h) = 038 decimal, 26 hex
sub/two.txt       1,500      CHECKSUM (Mod 100h) = 077 decimal, 4D hex
$WORK/abs/b.txt
                  2          CHECKSUM (Mod 100h) = 195 decimal, C3 hex
Long Name.txt
                  2,220      CHECKSUM (Mod 100h) = 036 decimal, 24 hex
 Operation complete."
[ "$listing" = "$expected" ] || fail "the listing of the names the shell passed:
$listing"
terminal_sane

keys clear Enter "$BIN/bytefix" Enter
wait_for "Continue (y/n)?"
keys y
wait_for "Path\\filename :"
keys d cafe.txt Enter
wait_for "Checksum only? (y/n) :"
keys n
wait_for "Are these defaults acceptable? (y/n):"
keys y
wait_for "with the value given? (R/A/O/X) :"
keys r
wait_for "Operation complete."
screen | grep -q "^ Character count:  (R)eplaced : 300 *File character count : 1,560$" || fail "the count row"
python3 - "$WORK" <<'PY' || fail "the converted file"
import sys
work = sys.argv[1]
before = open(work + "/cafe.orig", "rb").read()
after = open(work + "/cafe.txt", "rb").read()
sys.exit(after != bytes(32 if b >= 127 else b for b in before))
PY
terminal_sane
echo PASS
