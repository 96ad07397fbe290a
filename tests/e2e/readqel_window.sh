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
  : > "$WORK/seen"
  # page_moved: the pane shows another page, the same in two looks (not one half drawn)
  page_moved() {
    local now
    now=$(screen)
    [ "$now" != "$shown" ] && sleep 0.1 && [ "$(screen)" = "$now" ]
  }
  for ((page = 0; page < 200; page++)); do
    shown=$(screen)
    printf '%s\n' "$shown" >> "$WORK/seen"
    printf '%s\n' "$shown" | grep -qF "End    File" && break
    keys NPage
    wait_until "PgDn to move the page at $rows rows" page_moved
  done
  printf '%s\n' "$shown" | grep -qF "End    File" || fail "never reached the end at $rows rows"
  sed 's/ *$//' "$WORK/seen" | sort -u > "$WORK/seen.sorted"
  missing=$(comm -23 "$WORK/lines" "$WORK/seen.sorted" | head -5)
  [ -z "$missing" ] || fail "at $rows rows these lines passed unseen: $missing"
  keys q
  wait_gone "End    File"
  end_terminal
done
echo PASS
