#!/bin/bash
# bytefix-sum.sh FILE - bytefix's checksum of one host file, for the checksum benchmark:
#   SUM_CMD="$PWD/bench/bytefix-sum.sh {file}" /work/shared/perf/3-checksum.sh
# The file's directory becomes drive D (QEL_DRIVES) and bytefix runs with "D:\NAME" on its
# command line, as a user would call it. Its input is a FIFO that it holds open itself (so the
# input never ends while it works, and no terminal query waits for an answer); its screen goes
# to /dev/null. The name must be a DOS 8.3 name. BYTEFIX overrides the program's path.
# Only shell built-ins and one mkfifo run around it, so the figure is bytefix's own.
set -e
here=${0%/*}
BYTEFIX=${BYTEFIX:-$here/../build/bin/bytefix}
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$1
[ "${file#/}" != "$file" ] || file=$PWD/$file
fifo=${TMPDIR:-/tmp}/bytefix-sum-$$-$RANDOM
mkfifo "$fifo"
trap 'rm -f "$fifo"' EXIT
QEL_DRIVES="D=${file%/*}" "$BYTEFIX" "D:\\${file##*/}" 0<>"$fifo" >/dev/null
