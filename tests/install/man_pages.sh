#!/bin/bash
# Every man page renders without a single warning (groff -ww, with and without its tables
# laid out, and as man shows it at 80 and at 66 columns), and lexgrog reads its NAME line.
set -u
dir=$1
status=0
for page in "$dir"/*.1; do
  name=$(basename "$page" .1)
  for args in "-man -ww -z" "-t -man -ww -z"; do
    out=$(groff $args "$page" 2>&1)
    [ -z "$out" ] || { echo "FAIL: groff $args $name: $out"; status=1; }
  done
  for width in 80 66; do
    out=$(MANWIDTH=$width man -l "$page" 2>&1 >/dev/null)
    [ -z "$out" ] || { echo "FAIL: man -l $name at $width columns: $out"; status=1; }
  done
  lexgrog "$page" | grep -q "\"$name - " || { echo "FAIL: lexgrog finds no NAME line in $name"; status=1; }
done
[ $status = 0 ] && echo PASS
exit $status
