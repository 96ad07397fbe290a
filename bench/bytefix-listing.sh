#!/bin/bash
# bytefix-listing.sh [COUNT] - the time `bytefix *.*` takes to list COUNT files (10,000 by
# default) whose names do not fit 8.3, so every one is offered under a short alias. The files
# hold a few bytes each; the directory becomes drive D; the screen goes to /dev/null and the
# input is a FIFO bytefix holds open itself, as in bytefix-sum.sh. Prints the median of RUNS
# runs (default 3) in seconds.
set -e
here=$(cd "${0%/*}" && pwd)
BYTEFIX=${BYTEFIX:-$here/../build/bin/bytefix}
count=${1:-10000}
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/bytefix-listing-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
( cd "$work/files" && for ((n = 0; n < count; n++)); do printf 'line %d\r\n' $n > "A long file name number $n.text"; done )
mkfifo "$work/in"
times=()
for ((r = 0; r < runs; r++)); do
  start=$(date +%s%N)
  ( cd "$work/files" && QEL_DRIVES="D=$work/files" "$BYTEFIX" 'D:\*.*' 0<>"$work/in" > "$work/screen" )
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")
grep -q "Operation complete" <(tr -cd '[:print:]' < "$work/screen") || echo "warning: no completion seen" >&2
printf 'bytefix *.* over %d long names: %d.%03d s (median of %d)\n' "$count" $((median / 1000)) $((median % 1000)) "$runs"
