#!/bin/bash
# bytefix-many.sh [COUNT] - `bytefix '*.*'` over COUNT files (100,000 by default) of a few
# bytes each, half of them with names that do not fit 8.3: the time it takes and its peak
# memory (resident set), beside `find ... -exec sum -s {} +` over the same files. The listing
# goes to a file (the plain-text rows); the input is a FIFO bytefix holds open itself, as in
# bytefix-sum.sh.
set -e
here=$(cd "${0%/*}" && pwd)
BYTEFIX=${BYTEFIX:-$here/../build/bin/bytefix}
count=${1:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/bytefix-many-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
python3 - "$work/files" "$count" <<'PY'
import os, sys
where, count = sys.argv[1], int(sys.argv[2])
for n in range(count):
    name = "F%d.TXT" % n if n % 2 else "A long file name number %d.text" % n
    with open(os.path.join(where, name), "wb") as f:
        f.write(b"line %d\r\n" % n)
PY
mkfifo "$work/in"
measure() {  # label, command...: prints the label, the seconds and the peak in MiB
  local label=$1; shift
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 0<>"$work/in"
  read -r seconds kib < "$work/time"
  printf '%-34s %8s s %8d.%d MiB\n' "$label" "$seconds" $((kib / 1024)) $((kib % 1024 * 10 / 1024))
}
cd "$work/files"
measure "bytefix '*.*' ($count files)" "$BYTEFIX" '*.*'
rows=$(grep -c 'CHECKSUM' "$work/out" || true)
[ "$rows" = "$count" ] || echo "warning: $rows rows listed, not $count" >&2
measure "find -exec sum -s ($count files)" find . -type f -exec sum -s {} +
