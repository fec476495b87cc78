#!/usr/bin/python3
"""Timing of `gelvo -p` on grid networks.

plot_bench.py GELVO_BINARY [side ...] builds square grids of side x side plane
points, every point a station measuring the distance to its east and north
neighbour, and times the plot of each (no adjustment) in every format: the run with -p
minus the same run without it, in CPU seconds of the child process.
"""
import os
import subprocess
import sys
import tempfile


def grid(side):
    lines = [".Ausgleichung", ".End", "s S 0.001"]
    for i in range(side):
        for j in range(side):
            code = "00" if (i, j) in ((0, 0), (side - 1, side - 1)) else "11"
            lines.append("P G%d_%d %s %.3f %.3f" % (i, j, code, 5000 + 10 * i, 1000 + 10 * j))
    lines.append(".Beobachtungen")
    for i in range(side):
        for j in range(side):
            lines.append("S G%d_%d 10 0.0 0.0" % (i, j))
            if j + 1 < side:
                lines.append("M G%d_%d S 10.000" % (i, j + 1))
            if i + 1 < side:
                lines.append("M G%d_%d S 10.000" % (i + 1, j))
    lines.append(".End")
    return "\n".join(lines) + "\n"


def cpu(args, cwd):
    before = os.times()
    subprocess.run(args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    after = os.times()
    return (after.children_user - before.children_user) + (after.children_system - before.children_system)


def main():
    binary = os.path.abspath(sys.argv[1])
    sides = [int(s) for s in sys.argv[2:]] or [10, 32, 100]
    print("| points | connections | format | plot CPU [s] | file [kB] |")
    print("|---:|---:|---|---:|---:|")
    for side in sides:
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "grid.nvk"), "w") as f:
                f.write(grid(side))
            base = cpu([binary, "grid.nvk", "-v"], d)
            for fmt in ("hpgl", "svg", "ps", "TOP50"):
                wall = cpu([binary, "grid.nvk", "-v", "-pgrid.plt", "-P" + fmt], d) - base
                size = os.path.getsize(os.path.join(d, "grid.plt")) / 1024
                print("| %d | %d | %s | %.2f | %.0f |" % (side * side, 2 * side * (side - 1), fmt, wall, size))


if __name__ == "__main__":
    main()
