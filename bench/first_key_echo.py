#!/usr/bin/env python3
"""first_key_echo.py - the echo of the first key after a pause, through a pseudo-terminal.

  first_key_echo.py [--idle 1,5,12] [--samples 5] [--setup KEYS] [--ready TEXT]
                    [--key x] [--echo x] [--fresh] [--json FILE] [--label L] -- ARGV...

ARGV runs in a fresh 80 x 25 pty that answers the cursor position query as a terminal does.
Once its output shows --ready (after --setup was typed, with Python escapes: '\\r', '\\x1b';
'\\x00' parts them, 0.7 s apart, an empty part is one more pause), each sample lets the
program sit idle for the given seconds, writes --key and times until --echo comes back in its
output; then a DEL erases it (untimed). With --fresh every sample starts ARGV anew (a prompt
that ends at its key). Prints p50 and p99 in milliseconds for each idle time, the method of
../shared/perf/echo_latency.py with long gaps instead of 2 ms ones; --json FILE appends them.
"""
import argparse, fcntl, json, os, select, signal, struct, sys, termios, time

CURSOR_QUERY = b"\x1b[6n"


class Pane:
    """ARGV in a pty of its own; reads answer the cursor query as a terminal would."""

    def __init__(self, argv):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env.setdefault("TERM", "xterm-256color")
        env.pop("LESS", None)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.master)
            os.login_tty(slave)
            os.execvpe(argv[0], argv, env)
        os.close(slave)
        self.poll = select.poll()
        self.poll.register(self.master, select.POLLIN)
        self.tail = b""
        self.seen = b""  # the output so far (its last 64 KiB)

    def read_some(self):
        try:
            data = os.read(self.master, 65536)
        except OSError:
            raise SystemExit("pty closed (command exited?)")
        seen = self.tail + data
        if CURSOR_QUERY in seen:
            os.write(self.master, b"\x1b[1;1R")
            seen = seen.replace(CURSOR_QUERY, b"")
        self.tail = seen[-8:]
        self.seen = (self.seen + data)[-65536:]
        return data

    def drain(self, ms):  # until the output has been still for `ms`
        while self.poll.poll(ms):
            self.read_some()

    def idle(self, ms):  # nothing typed for `ms`, whatever the program draws meanwhile
        end = time.monotonic() + ms / 1000
        while (left := end - time.monotonic()) > 0:
            if self.poll.poll(int(left * 1000) + 1):
                self.read_some()

    def wait_for(self, text, secs=10):  # in all the output so far
        end = time.monotonic() + secs
        while text not in self.seen:
            if time.monotonic() > end or not self.poll.poll(int((end - time.monotonic()) * 1000) + 1):
                raise SystemExit("no %r on the screen within %d s; last output: %r" % (text, secs, self.seen[-300:]))
            self.read_some()

    def type(self, keys):
        os.write(self.master, keys)

    def end(self):
        try:
            os.killpg(self.pid, signal.SIGHUP)
            time.sleep(0.1)
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.master)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--idle", default="1,5,12")
    ap.add_argument("--samples", type=int, default=5)
    ap.add_argument("--setup", default="")
    ap.add_argument("--ready", default="")
    ap.add_argument("--key", default="x")
    ap.add_argument("--echo", default=None)
    ap.add_argument("--fresh", action="store_true")
    ap.add_argument("--label", default="")
    ap.add_argument("--json")
    ap.add_argument("argv", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    argv = a.argv[1:] if a.argv[:1] == ["--"] else a.argv
    key = a.key.encode()
    echo = (a.echo if a.echo is not None else a.key).encode()

    def ready_pane():
        pane = Pane(argv)
        pane.drain(500)
        for part in a.setup.encode().decode("unicode_escape").split("\x00"):
            if part:
                pane.type(part.encode("latin-1"))
            pane.drain(700)  # an empty part is a pause
        if a.ready:
            pane.wait_for(a.ready.encode())
        pane.drain(300)
        return pane

    label = a.label or os.path.basename(argv[0])
    pane = None if a.fresh else ready_pane()
    for idle in [float(s) for s in a.idle.split(",")]:
        lat = []
        for _ in range(a.samples):
            if a.fresh:
                pane = ready_pane()
            pane.idle(int(idle * 1000))
            t0 = time.perf_counter_ns()
            pane.type(key)
            got = b""
            while echo not in got:
                if not pane.poll.poll(5000):
                    raise SystemExit("no echo within 5 s")
                got += pane.read_some()
            lat.append((time.perf_counter_ns() - t0) / 1e6)
            if a.fresh:
                pane.end()
            else:
                pane.type(b"\x7f")
                pane.drain(50)
        lat.sort()
        q = lambda f: lat[min(len(lat) - 1, int(round(f * (len(lat) - 1))))]
        print("%-34s after %4.0f s idle: p50 %7.2f ms  p99 %7.2f ms  (n=%d)"
              % (label, idle, q(0.5), q(0.99), len(lat)), flush=True)
        if a.json:
            with open(a.json, "a") as f:
                f.write(json.dumps({"label": label, "idle_s": idle, "p50_ms": q(0.5), "p99_ms": q(0.99),
                                    "n": len(lat)}) + "\n")
    if not a.fresh:
        pane.end()


if __name__ == "__main__":
    main()
