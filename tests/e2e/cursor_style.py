#!/usr/bin/env python3
"""The cursor style the user's terminal had comes back when a program ends.

bytefix runs in a pseudo-terminal played by this script as an xterm whose user chose a steady
bar (DECSCUSR 6): it answers the cursor style query (DECRQSS) with that style and the cursor
position query with a position. bytefix's dialogue shows a block cursor; answered "n", it ends,
and the last cursor style it sent must be the bar again, not a blinking block. The same
terminal without the style answer (as tmux) gets style 0, its default. BIN: the programs.
"""
import fcntl, os, re, select, struct, sys, termios, time

BIN = os.environ["BIN"]
# How long bytefix may take to end: generous, so that a busy machine never trips it.
WAIT_LIMIT_S = 30


def run(style_answer):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.login_tty(slave)
        os.execv(BIN + "/bytefix", [BIN + "/bytefix"])
    os.close(slave)
    out, answered, typed = b"", set(), False
    deadline = time.monotonic() + WAIT_LIMIT_S
    while True:
        if time.monotonic() > deadline:
            sys.exit("FAIL: bytefix did not end within %d s; its output ends %r" % (WAIT_LIMIT_S, out[-200:]))
        if not select.select([master], [], [], 0.1)[0]:
            if b"(y/n)?" in out and not typed:
                os.write(master, b"n")
                typed = True
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        if not data:
            break
        out += data
        if b"\x1bP$q q\x1b\\" in out and "style" not in answered:
            answered.add("style")
            os.write(master, style_answer)
        if b"\x1b[6n" in out and "cursor" not in answered:
            answered.add("cursor")
            os.write(master, b"\x1b[1;1R")
    os.waitpid(pid, 0)
    styles = re.findall(rb"\x1b\[(\d) q", out)
    return [int(s) for s in styles]


for name, answer, want in (("a steady bar", b"\x1bP1$r6 q\x1b\\", 6), ("no answer", b"", 0)):
    styles = run(answer)
    if not styles or styles[-1] != want:
        sys.exit("FAIL: with %s the styles sent were %s, the last should be %d" % (name, styles, want))
    if 1 not in styles:
        sys.exit("FAIL: with %s the dialogue never showed its block cursor: %s" % (name, styles))
print("PASS")
