#!/usr/bin/env python3
"""first_key_echo.py - the echo of the first key after a pause, through a pseudo-terminal.

  first_key_echo.py [--idle 1,5,12] [--samples 5] [--setup KEYS] [--ready TEXT] -- ARGV...

ARGV runs in a fresh 80 x 25 pty. Once its output shows --ready (after --setup was typed,
with Python escapes: '\\r', '\\x1b'), each sample lets the program sit idle for the given
seconds, writes one 'x' and times until an 'x' comes back in its output; then a DEL erases
it (untimed). Prints p50 and p99 in milliseconds for each idle time, the method of
../shared/perf/echo_latency.py with long gaps instead of 2 ms ones.
"""
import argparse, fcntl, os, select, signal, struct, sys, termios, time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--idle", default="1,5,12")
    ap.add_argument("--samples", type=int, default=5)
    ap.add_argument("--setup", default="")
    ap.add_argument("--ready", default="")
    ap.add_argument("--label", default="")
    ap.add_argument("argv", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    argv = a.argv[1:] if a.argv[:1] == ["--"] else a.argv
    env = dict(os.environ)
    env.pop("TMUX", None)
    env.setdefault("TERM", "xterm-256color")
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.login_tty(slave)
        os.execvpe(argv[0], argv, env)
    os.close(slave)
    p = select.poll()
    p.register(master, select.POLLIN)

    def read_some():
        try:
            return os.read(master, 65536)
        except OSError:
            raise SystemExit("pty closed (command exited?)")

    def drain(ms):
        while p.poll(ms):
            read_some()

    def wait_for(text, secs=10):
        seen, end = b"", time.monotonic() + secs
        while text.encode() not in seen:
            if time.monotonic() > end or not p.poll(int((end - time.monotonic()) * 1000) + 1):
                raise SystemExit("no %r on the screen within %d s" % (text, secs))
            seen = (seen + read_some())[-4096:]

    drain(500)
    for part in a.setup.encode().decode("unicode_escape").split("\x00"):
        if part:
            os.write(master, part.encode("latin-1"))
            drain(700)
    if a.ready:
        wait_for(a.ready)
    drain(300)
    label = a.label or os.path.basename(argv[0])
    for idle in [float(s) for s in a.idle.split(",")]:
        lat = []
        for _ in range(a.samples):
            drain(int(idle * 1000))  # idle: nothing typed for this long
            t0 = time.perf_counter_ns()
            os.write(master, b"x")
            got = b""
            while b"x" not in got:
                if not p.poll(5000):
                    raise SystemExit("no echo within 5 s")
                got += read_some()
            lat.append((time.perf_counter_ns() - t0) / 1e6)
            os.write(master, b"\x7f")
            drain(50)
        lat.sort()
        q = lambda f: lat[min(len(lat) - 1, int(round(f * (len(lat) - 1))))]
        print("%-24s after %4.0f s idle: p50 %7.2f ms  p99 %7.2f ms  (n=%d)"
              % (label, idle, q(0.5), q(0.99), len(lat)), flush=True)
    try:
        os.killpg(pid, signal.SIGHUP)
        time.sleep(0.1)
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)


if __name__ == "__main__":
    main()
