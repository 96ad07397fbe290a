#!/bin/bash
# readqel from its start to its first screen (the intro, after its two delay calibrations)
# beside less showing the same manual, taking turns in one run (bound: 50 ms); then the steps
# of its auto-scroll at rate 0, which the calibrations set. Each pane answers the cursor
# position query at once, as a local terminal does.
#   bench/readqel-first-screen.sh     RUNS=20 FIRST_SCREEN_JSON=FILE (appends)
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
bin=${BIN:-$root/build/bin}
work=$(mktemp -d /tmp/qel-first-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/data/MANUAL.QEL" "$work/MANUAL.QEL"
cd "$work"
F="python3 $here/first_screen.py"
echo "# to the first screen (bound: 50 ms)"
$F --runs "${RUNS:-20}" ${FIRST_SCREEN_JSON:+--json $FIRST_SCREEN_JSON} \
  readqel CONTINUE "$bin/readqel" + less sample env LESSCHARSET=latin1 less MANUAL.QEL
$F --steps 5 --after '\r' --key a CONTINUE "$bin/readqel"
