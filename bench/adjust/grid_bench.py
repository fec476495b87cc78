#!/usr/bin/env python3
"""Times `gelvo -a` on square grid networks of directions and distances.

Every grid point is a station that observes its four neighbours (direction and
horizontal distance); the four corners are fixed, every other point is new with
approximate coordinates a few centimetres off. The observations carry normal
noise of 0.5 mgon and 3 mm (fixed seed). Usage:

    grid_bench.py GELVO_BINARY [--dense | --sparse] [--diagonals] [--cpu] [-i] [-C<n>]
                  [-c<n>] [--keep DIR] [points ...]  (default 1000 4000 10000 20000 40000)

--dense and --sparse force the path of the solution (environment variable
GELVOSPARSE: unknowns from which the sparse path is taken); without them the
program chooses by its threshold. --diagonals lets every station observe its
eight neighbours instead of four. -i, -C<n> and -c<n> are passed to the
program (iterations, the line count from which a table goes to disk, the
record cache). --keep DIR writes each network into DIR/net<points>.nvk and
runs it there. --cpu gives each phase in processor time of the program
(sampled as its progress texts arrive), which a loaded machine disturbs far
less than the wall time.

For each size it writes the network into a temporary directory, runs
`gelvo net.nvk -a -onet.lst` there and prints the size of the normal equations, the wall
time of each phase, the total, the processor time (user and system) and the
peak resident memory of the run. The
phases are told apart by the progress lines the program writes to standard
error (read as they arrive): reading (up to the first design matrix), design
matrix and weights, normal equations (assembly), factorisation or inversion
with the solves, cofactors (residuals, selected inverse, cofactors of the
observations), update and statistics, listing.
"""
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time

# progress texts of the program and the phase each one starts
MARKERS = [
    ("A-Matrix", "design"),
    ("P = Qll^", "design"),
    ("N = A' * P * A", "normal"),
    ("N = L*D*L'", "factor"),
    ("Nr = L*D*L'", "factor"),
    ("Qxx = N^", "factor"),
    ("N+ = (N + B'*B)^", "factor"),
    ("Q00 = N^", "factor"),
    ("v = A * x~ - l", "cofactors"),
    ("Output on", "listing"),
]
PHASES = ["read", "design", "normal", "factor", "cofactors", "stats", "listing"]


def network(side, rng, diagonals=False):
    spacing = 500.0
    pts = {}
    for i in range(side):
        for j in range(side):
            pts[(i, j)] = (10000.0 + i * spacing, 20000.0 + j * spacing)
    corners = {(0, 0), (0, side - 1), (side - 1, 0), (side - 1, side - 1)}
    out = ["s H 0.0005", "s S 0.003", ".Datumspunkte", ".End"]
    for (i, j), (x, y) in pts.items():
        if (i, j) in corners:
            out.append("P G%d_%d 00 %.4f %.4f" % (i, j, x, y))
        else:
            out.append("P G%d_%d 11 %.4f %.4f" % (i, j, x + rng.gauss(0, 0.03),
                                                 y + rng.gauss(0, 0.03)))
    out.append(".Beobachtungen")
    for (i, j), (x, y) in pts.items():
        out.append("S G%d_%d 10 0.0" % (i, j))
        steps = ((1, 0), (0, 1), (-1, 0), (0, -1))
        if diagonals:
            steps += ((1, 1), (-1, 1), (-1, -1), (1, -1))
        for di, dj in steps:
            t = (i + di, j + dj)
            if t not in pts:
                continue
            tx, ty = pts[t]
            bearing = math.atan2(ty - y, tx - x) * 200.0 / math.pi % 400.0
            dist = math.hypot(tx - x, ty - y)
            out.append("M G%d_%d H %.5f" % (t[0], t[1], (bearing + rng.gauss(0, 0.0005)) % 400.0))
            out.append("M G%d_%d S %.4f" % (t[0], t[1], dist + rng.gauss(0, 0.003)))
    out.append(".End")
    return "\n".join(out) + "\n"


def cpu_of(pid, fallback):
    """Processor time (user and system) of a running process so far."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return fallback


def run(gelvo, d, args, env, cpu_clock=False):
    """Runs gelvo, timestamps its progress texts; returns (code, stderr, phase
    times, wall, peak resident kB)."""
    t0 = time.monotonic()
    p = subprocess.Popen([gelvo, "net.nvk"] + args, cwd=d, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env)
    text = b""
    events = []  # (time, position in text)
    while True:
        chunk = os.read(p.stderr.fileno(), 65536)
        if not chunk:
            break
        now = time.monotonic() - t0
        if cpu_clock:
            now = cpu_of(p.pid, now)
        events.append((now, len(text)))
        text += chunk
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    code = os.waitstatus_to_exitcode(status)
    s = text.decode("latin-1")

    def when(pos):
        t = 0.0
        for et, ep in events:
            if ep > pos:
                break
            t = et
        return t

    found = []
    for marker, phase in MARKERS:
        for m in re.finditer(re.escape(marker), s):
            found.append((m.start(), phase))
    # the solution ends with its total time "(... sec)" after the cofactors of
    # the observations (the selected inverse prints its own time before it):
    # update and statistics follow
    for m in re.finditer(re.escape("Ql^l^ = A *Qxx* A'"), s):
        ends = [e.end() for e in re.finditer(r"\(\s*[0-9.]+ sec\)", s[m.end():])]
        skip = 1 if "Muster" in s[m.end():m.end() + (ends[0] if ends else 0)] else 0
        if len(ends) > skip:
            found.append((m.end() + ends[skip] - 1, "stats"))
    found.sort()
    times = dict.fromkeys(PHASES, 0.0)
    last_t, last_phase = 0.0, "read"
    for pos, phase in found:
        t = when(pos)
        times[last_phase] += t - last_t
        last_t, last_phase = t, phase
    cpu = usage.ru_utime + usage.ru_stime
    times[last_phase] += (cpu if cpu_clock else wall) - last_t
    return code, s, times, wall, usage.ru_maxrss, cpu


def main():
    argv = sys.argv[1:]
    if not argv:
        print(__doc__)
        return 2
    gelvo = os.path.abspath(argv.pop(0))
    env = dict(os.environ)
    args = ["-a", "-onet.lst"]
    sizes = []
    diagonals = False
    cpu_clock = False
    keep = None
    it = iter(argv)
    for a in it:
        if a == "--keep":
            keep = os.path.abspath(next(it))
        elif a == "--diagonals":
            diagonals = True
        elif a == "--cpu":
            cpu_clock = True
        elif a.startswith("-C") or a.startswith("-c"):
            args.append(a)
        elif a == "--dense":
            env["GELVOSPARSE"] = "2000000000"
        elif a == "--sparse":
            env["GELVOSPARSE"] = "0"
        elif a == "-i":
            args.append("-i")
        else:
            sizes.append(int(a))
    sizes = sizes or [1000, 4000, 10000, 20000, 40000]
    print("%7s %7s %7s %6s" % ("points", "unknwns", "obs", "path") +
          "".join(" %9s" % (p + " s") for p in PHASES) + " %9s %9s %8s" % ("total s", "cpu s", "peak MB") +
          " %9s %9s %9s" % ("analyse s", "numeric s", "1 numeric"))
    for n in sizes:
        side = max(2, int(round(math.sqrt(n))))
        rng = random.Random(4711)  # the same network for the same size
        with tempfile.TemporaryDirectory() as d:
            if keep is not None:
                d = os.path.join(keep, "net%d" % (side * side))
                os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, "net.nvk"), "w") as f:
                f.write(network(side, rng, diagonals))
            code, err, times, wall, rss, cpu = run(gelvo, d, args, env, cpu_clock)
            u = re.search(r"(\d+) Unbekannte", err)
            o = re.search(r"(\d+) Messwerte", err)
            path = "sparse" if "L*D*L'" in err else "dense"
            # CHOLMOD's own steps as the sparse path logs them: all analyses,
            # all numeric factorisations and the last of these (on memory
            # already touched, the one an iteration repeats)
            analyse = sum(float(m) for m in re.findall(r"cholmod_analyze ([0-9.]+) s", err))
            numeric = [float(m) for m in re.findall(r"cholmod_factorize ([0-9.]+) s", err)]
            print("%7d %7s %7s %6s" % (side * side, u.group(1) if u else "?",
                                       o.group(1) if o else "?", path) +
                  "".join(" %9.2f" % times[p] for p in PHASES) +
                  " %9.2f %9.2f %8.0f" % (wall, cpu, rss / 1024.0) +
                  " %9.2f %9.2f %9.2f" % (analyse, sum(numeric), numeric[-1] if numeric else 0.0),
                  flush=True)
            if code != 0:
                log = open(os.path.join(d, "gelvo.err"), errors="replace").read()
                print("  exit code %d: %s" % (code, log.strip().splitlines()[-1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
