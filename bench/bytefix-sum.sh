#!/bin/bash
# bytefix-sum.sh FILE - bytefix's checksum of one host file, for the checksum benchmark:
#   SUM_CMD="$PWD/bench/bytefix-sum.sh {file}" /work/shared/perf/3-checksum.sh
# The file's directory becomes drive D (QEL_DRIVES) and bytefix runs with "D:\NAME" on its
# command line, as a user would call it. Its input is a FIFO that it holds open itself (so the
# input never ends while it works, and no terminal query waits for an answer); its screen goes
# to /dev/null. The name must be a DOS 8.3 name. BYTEFIX overrides the program's path.
set -e
here=$(cd "$(dirname "$0")" && pwd)
BYTEFIX=${BYTEFIX:-$here/../build/bin/bytefix}
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$(realpath "$1")
fifo=$(mktemp -u "${TMPDIR:-/tmp}/bytefix-sum-XXXXXX")
mkfifo "$fifo"
trap 'rm -f "$fifo"' EXIT
QEL_DRIVES="D=$(dirname "$file")" "$BYTEFIX" "D:\\$(basename "$file")" 0<>"$fifo" >/dev/null
