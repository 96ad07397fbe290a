#!/bin/bash
# Runs the benchmarks: the measurements of ../shared/perf/ (PERF_DIR) with our programs beside
# the reference tools (tmux, a bare pty, sum, tr), then the table of their figures, and the
# project's own benchmarks. Where that folder is missing the comparisons are skipped with one
# line and the project's own benchmarks still run.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
perf=${PERF_DIR:-$root/../shared/perf}
bin=$root/build/bin

if [ -d "$perf" ]; then
  export HOST_CMD="$bin/qelhost"
  export SUM_CMD="$here/bytefix-sum.sh {file}"
  export FILTER_CMD="$here/bytefix-filter.sh {file}"
  # The comparison scripts keep their data and results here (their own default).
  export WORK_DIR=${WORK_DIR:-${TMPDIR:-/tmp}/qel-perf}
  results=$WORK_DIR/results
  (
    cd "$perf"
    ./1-term-throughput.sh
    ./2-idle-cpu.sh
    ./3-checksum.sh
    ./4-filter.sh
    ./5-echo-latency.sh
  )
  # Every waiting screen, measured as the idle figures above and shown in the same table.
  mkdir -p "$results"
  : > "$results/idle-cpu-screens.jsonl"
  IDLE_JSON=$results/idle-cpu-screens.jsonl "$here/idle-screens.sh"
  # A full-window vim screen at 200 x 60, through qelhost beside tmux attached at that size.
  RESULTS_DIR=$results "$here/fullscreen-draw.sh"
  python3 "$perf/summarize.py" "$results"
  # The first key's echo after 1, 5 and 12 s idle (prompt, bytefix's dialogue, prepqel)
  # beside bash in tmux with its 1 s clock, and readqel to its first screen beside less.
  ECHO_JSON=$results/first-key-echo.jsonl "$here/first-key-echo.sh"
  FIRST_SCREEN_JSON=$results/first-screen.jsonl "$here/readqel-first-screen.sh"
else
  echo "bench: no comparison scripts at $perf (set PERF_DIR): skipped the comparisons beside tmux, a bare pty, sum and tr, and the idle screens measured with their method"
fi

"$here/bytefix-listing.sh"
"$here/bytefix-many.sh"
# F6 from the key to the notice, beside cp of the same file and a bare copy-and-replace.
[ ! -x "$bin/bench_save" ] || "$bin/bench_save"
# The terminal picture of a flood of output: the display's own work per picture.
[ ! -x "$bin/bench_terminal_display" ] || "$bin/bench_terminal_display"
# A child's flood of output through the ANSI console device.
[ ! -x "$bin/bench_console" ] || "$bin/bench_console"
# The recall screen with a full ring: F8 to the painted window, and each step.
[ ! -x "$bin/bench_recall" ] || "$bin/bench_recall"
# Ctrl-R over a history file of 10,000 lines, to the painted search.
[ ! -x "$bin/bench_history_search" ] || "$bin/bench_history_search"
# Tab with 10,000 files in the directory and with a PATH of 3,000 entries, to the painted line.
[ ! -x "$bin/bench_completion" ] || "$bin/bench_completion"
# The reminder screen with sixteen reminders in use: F7 to the painted window.
[ ! -x "$bin/bench_reminders" ] || "$bin/bench_reminders"
# The page engine's movements on a large manual.
[ ! -x "$bin/bench_page_engine" ] || "$bin/bench_page_engine"
