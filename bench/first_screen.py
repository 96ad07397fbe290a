#!/usr/bin/env python3
"""first_screen.py - from the start of a program to its first screen, through a pseudo-terminal.

  first_screen.py [--runs 20] [--json FILE] LABEL TEXT ARGV [+ LABEL TEXT ARGV ...]

Each program is started in a fresh 80 x 25 pty that answers the cursor position query at once,
as a local terminal does, and timed until TEXT (holding no blank: blanks reach the pty as
cursor steps) is in its output. The programs take turns, run by run, so each figure is taken
beside the others on the same machine at the same time; p50 and p99 in milliseconds.

  first_screen.py --steps N [--key a] [--after KEYS] TEXT ARGV
times instead the steps of a program that moves by itself (readqel's auto-scroll): once TEXT
shows, KEYS are typed ('\\r' style escapes), then --key, and the moments of the next N bursts
of output (apart by 100 ms at least) give the steps' times.
"""
import argparse, json, os, select, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from first_key_echo import Pane  # a pty that answers the cursor query as a terminal does


def first_screen(argv, text):
    t0 = time.perf_counter_ns()
    pane = Pane(argv)
    try:
        pane.wait_for(text.encode())
        return (time.perf_counter_ns() - t0) / 1e6
    finally:
        pane.end()


def quantile(values, f):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(f * (len(v) - 1))))]


def steps(a):
    pane = Pane(a.argv)
    try:
        pane.wait_for(a.text.encode())
        time.sleep(0.3)
        pane.type(a.after.encode().decode("unicode_escape").encode("latin-1"))
        pane.idle(1000)
        pane.type(a.key.encode())
        bursts, last = [], 0.0
        while len(bursts) < a.steps + 1:
            if not pane.poll.poll(10_000):
                raise SystemExit("no step within 10 s")
            pane.read_some()
            now = time.monotonic()
            if now - last >= 0.1:
                bursts.append(now)
            last = now
        times = [b - a_ for a_, b in zip(bursts[1:], bursts[2:])]
        print("%-28s %d steps: min %.3f s  p50 %.3f s  max %.3f s"
              % (os.path.basename(a.argv[0]) + " auto-scroll", len(times), min(times), quantile(times, 0.5), max(times)))
    finally:
        pane.end()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--json")
    ap.add_argument("--steps", type=int, default=0)
    ap.add_argument("--key", default="a")
    ap.add_argument("--after", default="")
    ap.add_argument("rest", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    if a.steps:
        a.text, a.argv = a.rest[0], a.rest[1:]
        steps(a)
        return
    programs = []
    words = []
    for word in a.rest + ["+"]:
        if word != "+":
            words.append(word)
            continue
        programs.append((words[0], words[1], words[2:]))
        words = []
    times = {label: [] for label, _, _ in programs}
    for _ in range(a.runs):
        for label, text, argv in programs:
            times[label].append(first_screen(argv, text))
    for label, _, _ in programs:
        t = times[label]
        print("%-28s to its first screen: p50 %7.2f ms  p99 %7.2f ms  (n=%d)"
              % (label, quantile(t, 0.5), quantile(t, 0.99), len(t)), flush=True)
        if a.json:
            with open(a.json, "a") as f:
                f.write(json.dumps({"label": label, "first_screen_p50_ms": quantile(t, 0.5),
                                    "first_screen_p99_ms": quantile(t, 0.99), "n": len(t)}) + "\n")


if __name__ == "__main__":
    main()
