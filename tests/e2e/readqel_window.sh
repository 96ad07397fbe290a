#!/bin/bash
# readqel in terminals of 24 and 20 rows: PgDn from the first screen to the end shows every
# line of the manual, none passing unseen (the pages move by the rows shown).
. "$(dirname "$0")/lib.sh"
cp "$BIN/MANUAL.QEL" "$WORK/MANUAL.QEL"
# The manual's lines as the screen shows them (code page 437 as UTF-8, trailing blanks cut),
# blank ones left out.
iconv -f CP437 -t UTF-8 "$WORK/MANUAL.QEL" | tr -d '\r' | sed 's/ *$//' | grep -v '^$' | sort -u > "$WORK/lines"
[ -s "$WORK/lines" ] || fail "no lines read from the manual"

for rows in 24 20; do
  ROWS=$rows start
  keys "$BIN/readqel" Enter
  wait_for "READQEL.EXE is a simple facility"  # the intro (its last row beyond 20 rows)
  keys Space
  wait_for "Start  File"
  page_to_end "End    File"
  sed 's/ *$//' "$WORK/seen" | sort -u > "$WORK/seen.sorted"
  missing=$(comm -23 "$WORK/lines" "$WORK/seen.sorted" | head -5)
  [ -z "$missing" ] || fail "at $rows rows these lines passed unseen: $missing"
  keys q
  wait_gone "End    File"
  end_terminal
done
echo PASS
