#!/bin/bash
# bytefix-filter.sh FILE - bytefix's dialogue rewriting one host file in place, for the filter
# benchmark:
#   FILTER_CMD="$PWD/bench/bytefix-filter.sh {file}" /work/shared/perf/4-filter.sh
# The file's directory becomes drive D and the dialogue is answered as a user would: Y to the
# caution, "D:\NAME", N to "Checksum only?", then the range, R, and Y should the text test
# warn. The range is 128 to 255 (entered after N to the defaults), so the result can be
# compared with the benchmark's reference, which replaces bytes 80h-FFh; BYTEFIX_DEFAULTS=1
# accepts the defaults (127 to 255) instead. Each answer is typed once its prompt is on the
# screen; the screen is read from bytefix's output and otherwise discarded. The name must be a
# DOS 8.3 name. BYTEFIX overrides the program's path. bytefix runs in a pseudo-terminal of the
# script's own, which answers the cursor-position and device-attribute queries at once, as a
# terminal does.
set -e
here=$(cd "$(dirname "$0")" && pwd)
BYTEFIX=${BYTEFIX:-$here/../build/bin/bytefix}
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: $0 FILE" >&2; exit 2; }
file=$(realpath "$1")
export QEL_DRIVES="D=$(dirname "$file")"
exec python3 - "$BYTEFIX" "$(basename "$file")" "${BYTEFIX_DEFAULTS:-0}" <<'PY'
import os, pty, re, select, subprocess, sys, time

program, name, defaults = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
# The dialogue: (what the screen shows, what is typed then). Blanks and escape sequences are
# dropped from the screen text before it is searched.
steps = [("Continue(y/n)?", "y"), ("filename:", "d" + name + "\r"), ("Checksumonly?", "n")]
if defaults:
    steps += [("acceptable?", "y")]
else:
    steps += [("acceptable?", "n"), ("LOWEST", "128"), ("HIGHEST", "255"), ("ALTERwith", "32")]
steps += [("(R/A/O/X):", "r")]
optional = ("Continueanyway", "y")  # only when the first block does not look like text

escapes = re.compile(rb"\x1b(\[[0-9;?<>=!]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|.)")
blanks = re.compile(rb"\s+")
done_text = b"Operationcomplete."
master, slave = pty.openpty()
child = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, close_fds=True)
os.close(slave)
queries = ((b"\x1b[6n", b"\x1b[1;1R"), (b"\x1b[c", b"\x1b[?62c"))
pending = steps + [optional]  # the optional step is dropped when the program ends without it
screen, tail, completed = b"", b"", False
deadline = time.monotonic() + 600
while True:
    ready, _, _ = select.select([master], [], [], 1.0)
    if ready:
        try:
            data = os.read(master, 1 << 16)
        except OSError:  # the program ended and closed its side
            data = b""
        if not data:
            break
        for query, answer in queries:
            if query in data:
                os.write(master, answer)
        text = blanks.sub(b"", escapes.sub(b"", data))
        completed = completed or done_text in tail + text
        tail = (tail + text)[-len(done_text):]
        screen += text
    while pending:
        want, answer = pending[0]
        found = screen.find(want.encode())
        if found < 0:
            screen = screen[-256:]
            break
        screen = screen[found + len(want):]
        os.write(master, answer.encode())
        pending.pop(0)
    if time.monotonic() > deadline:
        child.kill()
        sys.exit("bytefix-filter: timed out waiting for %r" % (pending[0][0] if pending else "the end"))
child.wait()
if len(pending) > 1 or not completed:
    sys.exit("bytefix-filter: the rewrite did not complete (waiting for %r)" % (pending[0][0] if pending else "-"))
sys.exit(child.returncode)
PY
