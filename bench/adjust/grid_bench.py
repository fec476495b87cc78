#!/usr/bin/env python3
"""Times `gelvo -a` on square grid networks of directions and distances.

Every grid point is a station that observes its four neighbours (direction and
horizontal distance); the four corners are fixed, every other point is new with
approximate coordinates a few centimetres off. The observations carry normal
noise of 0.5 mgon and 3 mm (fixed seed). Usage:

    grid_bench.py GELVO_BINARY [points ...]     (default 100 400 1000 2000 4000)

For each size it writes the network into a temporary directory, runs
`gelvo net.nvk -a` there and prints the wall time, the run time and the
inversion time the program reports (warning 30 in gelvo.err) and the size of
the normal equations.
"""
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time


def network(side, rng):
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
        for di, dj in ((1, 0), (0, 1), (-1, 0), (0, -1)):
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


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    gelvo = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100, 400, 1000, 2000, 4000]
    rng = random.Random(4711)
    print("%7s %9s %9s %10s %10s %12s" % ("points", "unknowns", "obs", "wall [s]", "run [s]",
                                           "invert [s]"))
    for n in sizes:
        side = max(2, int(round(math.sqrt(n))))
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "net.nvk"), "w") as f:
                f.write(network(side, rng))
            t0 = time.time()
            p = subprocess.run([gelvo, "net.nvk", "-a"], cwd=d, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True, errors="replace")
            wall = time.time() - t0
            err = open(os.path.join(d, "gelvo.err"), errors="replace").read()
            m = re.search(r"\(([0-9.]+) s\) \(([0-9.]+) s Inversionen\)", err)
            u = re.search(r"(\d+) Unbekannte", p.stderr)
            o = re.search(r"(\d+) Messwerte", p.stderr)
            print("%7d %9s %9s %10.2f %10s %12s" % (side * side, u.group(1) if u else "?",
                                                    o.group(1) if o else "?", wall,
                                                    m.group(1) if m else "?",
                                                    m.group(2) if m else "?"))
            if p.returncode != 0:
                print("  exit code %d: %s" % (p.returncode, err.strip().splitlines()[-1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
