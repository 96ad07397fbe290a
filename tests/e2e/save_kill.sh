#!/bin/bash
# A save is never torn: a copy of the program file is saved into again and again and the
# saving process is killed (SIGKILL) at random moments across the whole save, 200 times. Each
# time the file must be byte for byte the old file or the old file with a whole new image,
# keep its mode, load without repair, and leave no stray copy beside it for longer than the
# next save (a kill between naming the new copy and the rename leaves it named; the next open
# of the file removes such copies of dead processes); at the end it runs in a real
# terminal and starts without the repair notice.
. "$(dirname "$0")/lib.sh"
PROBE=${PROBE:-$BIN/../tests/save_probe}
[ -x "$PROBE" ] || { echo "SKIP: no $PROBE"; exit 0; }
cp "$BIN/qelshell" "$WORK/qelshell"
cp "$WORK/qelshell" "$WORK/original"
python3 - "$PROBE" "$WORK" <<'PY' || exit 1
import os, random, signal, subprocess, sys, time
probe, work = sys.argv[1], sys.argv[2]
target, original = os.path.join(work, "qelshell"), os.path.join(work, "original")
random.seed(12)
runs, left = 200, []
for run in range(runs):
    p = subprocess.Popen([probe, "save", target], stdout=subprocess.PIPE, text=True)
    line = p.stdout.readline().split()  # three saves done: "ready NS"
    if len(line) != 2 or line[0] != "ready":
        sys.exit(f"probe failed to start: {line} {p.wait()}")
    # A copy a killed process had already named is removed by the next save's open.
    still = [n for n in left if os.path.exists(os.path.join(work, n))]
    if still:
        sys.exit(f"run {run}: left behind for good: {still}")
    per_save = int(line[1]) / 1e9
    time.sleep(random.uniform(0, 2 * per_save))  # anywhere within the next saves
    p.send_signal(signal.SIGKILL)
    p.wait()
    check = subprocess.run([probe, "check", target, original], capture_output=True, text=True)
    if check.returncode != 0:
        sys.exit(f"run {run}: {check.stdout.strip()}")
    left = [n for n in os.listdir(work) if n not in ("qelshell", "original")]
    if any(not n.startswith(f".~qel-qelshell-{p.pid}-") for n in left):
        sys.exit(f"run {run}: stray files: {left}")
    if os.stat(target).st_mode & 0o7777 != os.stat(original).st_mode & 0o7777:
        sys.exit(f"run {run}: mode changed")
print(f"{runs} kills, every file whole")
PY
start
keys "COMSPEC=/bin/sh $WORK/qelshell; echo rc=\$?" Enter
wait_for "Hit any key"
screen | grep -qF "Damaged settings" && fail "the repair notice"
past_menu
screen | grep -qF -e "Damaged settings" -e "No settings found" && fail "the repair notice"
keys F2
wait_for "Press any key to exit"
keys x
wait_for "rc=0"
echo PASS
