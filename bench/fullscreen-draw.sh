#!/bin/bash
# A full-window vim screen at 200 x 60: FRAMES redraws of the whole window as vim sends them
# while it pages through a syntax-coloured file (its alternate screen, a cursor position per
# row, line numbers in yellow, keywords, strings and comments in their colours, the status
# line in reverse, then back to the main screen), timed to completion in an outer pty of
# 200 x 60 with ../shared/perf's ptyrun.py: through qelhost (the child has the whole window)
# beside tmux attached at the same size, in the same run.
#   bench/fullscreen-draw.sh      FRAMES (default 400), RUNS (default 5)
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
perf=${PERF_DIR:-$root/../shared/perf}
bin=${BIN:-$root/build/bin}
if [ ! -f "$perf/ptyrun.py" ] || ! command -v tmux > /dev/null; then
  echo "bench: no $perf/ptyrun.py or no tmux: skipped the full-window vim screen beside tmux"
  exit 0
fi
work=$(mktemp -d /tmp/qel-fullscreen-XXXXXX)
S=qel-fullscreen-$$
trap 'tmux -L $S kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
screens=$work/vim-screens
FRAMES=${FRAMES:-400} python3 - "$screens" <<'PY'
import os, sys
cols, rows, frames = 200, 60, int(os.environ["FRAMES"])
words = ["int", "return", "value", "(", ")", "{", "}", "static", "count", "=", "+", "1;", "if", "else", "for", "auto"]
colours = {"int": "\x1b[32m", "return": "\x1b[33m", "static": "\x1b[32m", "if": "\x1b[33m", "else": "\x1b[33m",
           "for": "\x1b[33m", "auto": "\x1b[32m"}
out = ["\x1b[?1049h\x1b[22;0;0t\x1b[1;%dr\x1b[?12h\x1b[?12l\x1b[H\x1b[2J" % rows]
for f in range(frames):
    out.append("\x1b[?25l")
    for r in range(rows - 1):
        n = f + r + 1
        line = ["\x1b[%d;1H\x1b[33m%5d \x1b[m" % (r + 1, n)]
        width = 6
        i = n
        while True:
            w = words[i % len(words)]
            i += 7
            if i % 11 == 0:
                piece, colour = '"text %d"' % i, "\x1b[31m"
            elif i % 13 == 0:
                piece, colour = "// a comment", "\x1b[34m"
            else:
                piece, colour = w, colours.get(w, "")
            if width + len(piece) + 1 > cols:
                break
            line.append((colour + piece + "\x1b[m " if colour else piece + " "))
            width += len(piece) + 1
        line.append("\x1b[K")
        out.append("".join(line))
    status = ("file.c [+]  line %d of 100000" % (f + 1)).ljust(cols - 20) + ("%d,1" % (f + 1)).ljust(20)
    out.append("\x1b[%d;1H\x1b[7m%s\x1b[m\x1b[%d;7H\x1b[?25h" % (rows, status[:cols], rows // 2))
out.append("\x1b[?1049l\x1b[23;0;0t")
open(sys.argv[1], "w").write("".join(out))
PY
bytes=$(stat -c %s "$screens")
echo "# full-window vim screens: ${FRAMES:-400} redraws at 200 x 60, $bytes bytes; outer pty 200 x 60"
results=${RESULTS_DIR:-$work}
mkdir -p "$results"
P="python3 $perf/ptyrun.py --runs ${RUNS:-5} --bytes $bytes --cols 200 --rows 60 --json $results/fullscreen-draw.jsonl"
cat "$screens" > /dev/null
tmux -L $S -f "$perf/tmux-tp.conf" new-session -d -s keep -x 200 -y 60  # a persistent server
$P --label "tmux 200x60 attached (py drain)" -- tmux -L $S new-session -x 200 -y 60 "cat '$screens'"
$P --label "qelhost 200x60 (the child has the window)" -- "$bin/qelhost" cat "$screens"
