#!/bin/bash
# Without a terminal: every interactive program says it needs one and ends with 2 at once,
# leaving no process behind; bytefix with a file name prints its rows as plain text; --help
# and --version answer on standard output with 0 and start nothing.
set -u
BIN=${BIN:?}
WORK=$(mktemp -d /tmp/qel-noterm-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$WORK"
cp "$BIN/qelshell" "$WORK/qelshell-noterm"   # a name of its own, to look for afterwards

for program in "$WORK/qelshell-noterm" "$BIN/readqel" "$BIN/prepqel" "$BIN/bytefix"; do
  name=$(basename "$program")
  err=$(COMSPEC=/bin/sh timeout 10 "$program" < /dev/null 2>&1 > "$WORK/out")
  code=$?
  [ $code = 2 ] || fail "$name < /dev/null ended with $code, not 2"
  echo "$err" | grep -q "needs a terminal" || fail "$name says: $err"
  [ -s "$WORK/out" ] && fail "$name wrote to standard output: $(cat -A "$WORK/out")"
done
sleep 0.2
pgrep -f "$WORK/qelshell-noterm" > /dev/null && fail "a qelshell process is left behind"

# Output to a pipe with input from the terminal side (here: none at all) is the same.
COMSPEC=/bin/sh timeout 10 "$WORK/qelshell-noterm" 2>/dev/null | cat > /dev/null
[ "${PIPESTATUS[0]}" = 2 ] || fail "qelshell | cat did not end with 2"

for program in qelshell readqel bytefix prepqel; do
  out=$(timeout 5 "$BIN/$program" --version < /dev/null) || fail "$program --version failed"
  [ "$out" = "$program (QEL) 1.30" ] || fail "$program --version says: $out"
  out=$(timeout 5 "$BIN/$program" --help < /dev/null) || fail "$program --help failed"
  echo "$out" | head -1 | grep -q "^Usage: $program" || fail "$program --help says: $out"
  echo "$out" | grep -q "$program(1)" || fail "$program --help names no man page"
done

# A listing as plain rows: no escape byte, no attribute, one row per file, the whole
# listing even when it is longer than the screen.
printf 'hello\r\nworld\r\n' > ONE.TXT
out=$(timeout 10 "$BIN/bytefix" ONE.TXT < /dev/null) || fail "bytefix ONE.TXT failed"
expected=" Character count: 14         CHECKSUM (Mod 100h) = 106 decimal, 6A hex
 Operation complete."
[ "$out" = "$expected" ] || fail "bytefix ONE.TXT printed:
$out"
for i in $(seq 10 39); do echo "file $i" > "F$i.DAT"; done
timeout 10 "$BIN/bytefix" '*.DAT' < /dev/null > listing || fail "bytefix '*.DAT' failed"
LC_ALL=C grep -q $'\x1b' listing && fail "escape bytes in the listing"
[ "$(grep -c 'CHECKSUM (Mod 100h)' listing)" = 30 ] || fail "not 30 rows: $(cat listing)"
grep -q '^F10     .DAT      8          CHECKSUM (Mod 100h) = 043 decimal, 2B hex$' listing ||
  fail "the first file's row (it scrolled off the screen) is missing: $(cat listing)"
grep -q '^F39     .DAT' listing || fail "the last file's row is missing"
echo PASS
