#!/usr/bin/python3
"""Times `gelvo -n` on square grids of open points.

grid_bench.py GELVO_BINARY [n ...] builds n x n grids (every point a station
observing directions and distances to its four neighbours) with one known
corner, where no traverse can close and the traverse search must give up
everywhere, and with two known corners, where one traverse search places
points, and times one approximation each.
"""
import math
import os
import subprocess
import sys
import tempfile
import time


def grid(n, known):
    rho = 200.0 / math.pi
    name = lambda r, c: f"G{r}_{c}"
    out = ["s H 0.001", "s S 0.001"]
    for r in range(n):
        for c in range(n):
            code = "00" if (r, c) in known else "11"
            xy = f"{100 * r} {100 * c}" if code == "00" else "0 0"
            out.append(f"P {name(r, c)} {code} {xy}")
    out.append(".Beobachtungen")
    for r in range(n):
        for c in range(n):
            out.append(f"S {name(r, c)} 10 0")
            for q in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
                if 0 <= q[0] < n and 0 <= q[1] < n:
                    t = math.atan2(100.0 * (q[1] - c), 100.0 * (q[0] - r)) * rho % 400.0
                    out.append(f"M {name(*q)} H {t:.7f}")
                    out.append(f"M {name(*q)} S 100")
    out.append(".End")
    return "\n".join(out) + "\n"


def main():
    gelvo = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [7, 15, 30]
    print("| grid | known corners | wall [s] |")
    print("|---|---:|---:|")
    with tempfile.TemporaryDirectory() as d:
        for n in sizes:
            for known in ({(0, 0)}, {(0, 0), (n - 1, n - 1)}):
                path = os.path.join(d, "grid.nvk")
                with open(path, "w") as f:
                    f.write(grid(n, known))
                t0 = time.time()
                subprocess.run([gelvo, "grid.nvk", "-n", "-v", "-oform.nvk,log.txt"], cwd=d, check=True)
                print(f"| {n} x {n} | {len(known)} | {time.time() - t0:.3f} |")


if __name__ == "__main__":
    main()
