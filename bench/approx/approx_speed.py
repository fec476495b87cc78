#!/usr/bin/python3
"""The approximation's time and memory against one whole adjustment.

approx_speed.py BUILD_DIR [--size N] [--seed S] [--runs R] [row ...] builds
each network of ROWS with the generator of the tests
(BUILD_DIR/tests/approx/gelvo_netgen, at N points, default 10,000, seed S,
default 7, which no test uses) and reports, for each:
- the approximation's process time as it logs it (line 38 of
  `gelvo net.nvk -n`, the smallest of R runs, default 1);
- the process time (user + system, /usr/bin/time) of one whole
  `gelvo net_true.nvk -a -i` from the true values (reading, every
  iteration, the listing; the smallest of R runs), and its wall time;
- their ratio (process time against process time, which a loaded machine
  distorts less than wall time), which should not exceed 1;
- the peak resident memory of the `-n` run and of the `-a -i` run
  (/usr/bin/time -v), in MB;
- the line of BUILD_DIR/tests/approx/measure on the same two files (its
  columns are described at the head of tests/approx/measure.cpp): for `-n`
  the exit code, the worst plane distance from the truth [m], the worst
  height, the open points, the undetermined ones placed, the wall time and
  the warnings; for `-n -a -i` and `-a -i` from the truth the exit code, the
  iterations and the warnings; the largest difference of the two adjusted
  results [m].
The first run of each is the one `measure` makes (through a wrapper that
records /usr/bin/time -v in each run's directory), so a row costs three runs
of gelvo. With --jobs J, J rows run at the same time (default 1); the times
are process times, which other runs on the machine distort less than wall
times. Extra words select the rows whose name contains one of them; a
100,000-point row takes some minutes.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

ROWS = [
    ("field-adjacent-noisy", "--kind field --known 3 --layout adjacent --noise"),
    ("field-spread-noisy", "--kind field --known 3 --layout spread --noise"),
    ("field-adjacent-gk", "--kind field --known 3 --layout adjacent --gk"),
    ("directions-spread", "--kind directions --known 4 --layout spread"),
    ("directions-spread-noisy", "--kind directions --known 4 --layout spread --noise"),
    ("directions-adjacent", "--kind directions --known 4 --layout adjacent"),
    ("directions-adjacent-noisy", "--kind directions --known 4 --layout adjacent --noise"),
    ("distances-spread", "--kind distances --known 4 --layout spread"),
    ("distances-spread-noisy", "--kind distances --known 4 --layout spread --noise"),
    ("distances-adjacent", "--kind distances --known 4 --layout adjacent"),
    ("distances-adjacent-noisy", "--kind distances --known 4 --layout adjacent --noise"),
    ("resection-8", "--kind resection --sights 8"),
    ("polar-noisy", "--kind polar --noise --gk"),
    ("traverse-noisy", "--kind traverse --known 4 --noise"),
    ("slope3d-adjacent-noisy", "--kind slope3d --known 3 --layout adjacent --noise"),
    ("levelling-spread-noisy", "--kind levelling --known 3 --layout spread --noise --gk"),
    ("trigheights-adjacent-noisy", "--kind trigheights --known 3 --layout adjacent --noise"),
    ("trigheights-spread", "--kind trigheights --known 3 --layout spread --gk"),
    ("gnss-spread-noisy", "--kind gnss --known 3 --layout spread --noise"),
    ("loop-noisy", "--kind loop --noise"),
    ("field-one-blunder-noisy", "--kind field --known 3 --layout spread --noise --blunders 1"),
    ("slope3d-spread-blunders-1%-noisy", "--kind slope3d --known 3 --layout spread --noise --blunders 1%"),
]


def parse_time(text):
    """Wall time [s], process time [s] and peak memory [MB] from /usr/bin/time -v."""
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", text)[1]
    seconds = 0.0
    for part in wall.split(":"):
        seconds = seconds * 60 + float(part)
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)[1])
    cpu = float(re.search(r"User time \(seconds\): (\S+)", text)[1]) + \
        float(re.search(r"System time \(seconds\): (\S+)", text)[1])
    return seconds, cpu, peak / 1024.0


def timed(gelvo, args, cwd):
    """Wall time [s], process time [s] and peak memory [MB] of one run."""
    r = subprocess.run(["/usr/bin/time", "-v", gelvo] + args, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, text=True, errors="replace")
    return parse_time(r.stderr)


def logged(path):
    """The approximation's process time of log line 38."""
    m = re.search(r";0038: \((\S+) sec\)", open(path, errors="replace").read())
    return float(m[1]) if m else float("nan")


def option(args, name, default):
    if name in args:
        k = args.index(name)
        value = args[k + 1]
        del args[k:k + 2]
        return value
    return default


def row(name, options, size, seed, runs, gelvo, netgen, measure):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([netgen] + options.split() + ["--size", str(size), "--seed", seed, os.path.join(d, "net")],
                       check=True)
        wrapper = os.path.join(d, "timed-gelvo")
        with open(wrapper, "w") as f:
            f.write(f"#!/bin/sh\nexec /usr/bin/time -v -o gelvo.time {gelvo} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        keep = os.path.join(d, "runs")
        line = subprocess.run([measure, "--gelvo", wrapper, "--keep", keep, "--files", os.path.join(d, "net.nvk"),
                               os.path.join(d, "net_true.nvk")], check=True, capture_output=True,
                              text=True).stdout.strip()
        line = (line.split("|", 1)[1] if "|" in line else line).strip().replace(" | ", " ; ")
        _, _, peakN = parse_time(open(os.path.join(keep, "n", "gelvo.time")).read())
        approx = [logged(os.path.join(keep, "n", "log.txt"))]
        wall, cpu, peakA = parse_time(open(os.path.join(keep, "truth", "gelvo.time")).read())
        whole, walls = [cpu], [wall]
        for _ in range(runs - 1):
            _, _, peak = timed(gelvo, ["net.nvk", "-n", "-v", "-oform.nvk,log.txt"], d)
            peakN = max(peakN, peak)
            approx.append(logged(os.path.join(d, "log.txt")))
            wall, cpu, peak = timed(gelvo, ["net_true.nvk", "-a", "-i", "-v", "-owahr.txt,wahr.log"], d)
            whole.append(cpu)
            walls.append(wall)
            peakA = max(peakA, peak)
        return (f"| {name} | {size:,} | {min(approx):.2f} | {min(whole):.2f} | {min(walls):.2f} | "
                f"{min(approx) / min(whole):.2f} | {peakN:.0f} | {peakA:.0f} | {line} |")


def main():
    args = sys.argv[1:]
    build = os.path.abspath(args.pop(0))
    size = int(option(args, "--size", "10000"))
    seed = option(args, "--seed", "7")
    runs = int(option(args, "--runs", "1"))
    jobs = int(option(args, "--jobs", "1"))
    gelvo = os.path.join(build, "gelvo")
    netgen = os.path.join(build, "tests", "approx", "gelvo_netgen")
    measure = os.path.join(build, "tests", "approx", "measure")
    print(f"{size} points, seed {seed}")
    print("| network | points | `-n` [s] | `-a -i` process [s] | `-a -i` wall [s] | ratio | `-n` MB | `-a -i` MB | "
          "measure |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---|", flush=True)
    chosen = [(n, o) for n, o in ROWS if not args or any(p in n for p in args)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        futures = [pool.submit(row, n, o, size, seed, runs, gelvo, netgen, measure) for n, o in chosen]
        for f in futures:
            print(f.result(), flush=True)


if __name__ == "__main__":
    main()
