#!/bin/bash
# Runs the measurements of ../shared/perf/ with our programs beside the reference tools.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
perf=${PERF_DIR:-$root/../shared/perf}
bin=$root/build/bin
export HOST_CMD="$bin/qelhost"
export SUM_CMD="$here/bytefix-sum.sh {file}"
export FILTER_CMD="$here/bytefix-filter.sh {file}"
cd "$perf"
./1-term-throughput.sh
./2-idle-cpu.sh
[ -x "$here/bytefix-sum.sh" ] && ./3-checksum.sh
[ -x "$here/bytefix-filter.sh" ] && ./4-filter.sh
./5-echo-latency.sh
"$here/bytefix-listing.sh"
"$here/bytefix-many.sh"
python3 ./summarize.py || true
"$here/idle-screens.sh"
# F6 from the key to the notice, beside cp of the same file and a bare copy-and-replace.
[ -x "$bin/bench_save" ] && "$bin/bench_save"
# The terminal picture of a flood of output: the display's own work per picture.
if [ -x "$bin/bench_terminal_display" ]; then "$bin/bench_terminal_display"; fi
# The recall screen with a full ring: F8 to the painted window, and each step.
if [ -x "$bin/bench_recall" ]; then "$bin/bench_recall"; fi
if [ -x "$bin/bench_history_search" ]; then "$bin/bench_history_search"; fi
# The reminder screen with sixteen reminders in use: F7 to the painted window.
if [ -x "$bin/bench_reminders" ]; then "$bin/bench_reminders"; fi
