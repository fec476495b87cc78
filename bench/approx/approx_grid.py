#!/usr/bin/python3
"""Approximate coordinates on square grids of directions and distances.

approx_grid.py GELVO_BINARY [n ...] (default 100) builds the grid of
tests/e2e/approx_grid_test.cpp: n x n points 500 m apart, every point a
station observing direction and distance to each of its four neighbours, the
four corners known, every other point given as "P name 11 0 0" and every
orientation as 0; the observations are the true values with normal noise of
0.3 mgon and 3 mm (fixed seed). It also writes the same grid with the true
coordinates and orientations. For each size it reports

- the process time the approximation logs itself (log line 38, the smallest
  of five runs) and its wall time: `gelvo grid.nvk -n` minus the same run
  without -n (both read the input and write the input form; the smallest of
  five runs each);
- the worst distance of an approximate point from its true position;
- the wall time of one adjustment iteration of the same network: the time
  between the progress lines of the first and the second iteration of
  `gelvo true.nvk -a -i`;
- `gelvo grid.nvk -n -a -i` against `gelvo true.nvk -a -i`: the iterations
  each took, whether warning 1 came, and the largest difference of the
  listed coordinates.
"""
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import time

SPACING, SIGMA_DIRECTION, SIGMA_DISTANCE = 500.0, 0.0003, 0.003
RHO = 200.0 / math.pi


def name(r, c):
    return f"G{r}_{c}"


def true_xy(r, c):
    return 10000.0 + SPACING * r, 20000.0 + SPACING * c


def grid(n, seed=20260523):
    rng = random.Random(seed)
    ori = [400.0 * rng.random() for _ in range(n * n)]
    head = [f"s H {SIGMA_DIRECTION:.4f}", f"s S {SIGMA_DISTANCE:.3f}"]
    approx, truth = list(head), list(head)
    for r in range(n):
        for c in range(n):
            corner = r in (0, n - 1) and c in (0, n - 1)
            x, y = true_xy(r, c)
            truth.append(f"P {name(r, c)} {'00' if corner else '11'} {x:.4f} {y:.4f}")
            approx.append(f"P {name(r, c)} 00 {x:.4f} {y:.4f}" if corner else f"P {name(r, c)} 11 0 0")
    approx.append(".Beobachtungen")
    truth.append(".Beobachtungen")
    for r in range(n):
        for c in range(n):
            o = ori[r * n + c]
            approx.append(f"S {name(r, c)} 10 0")
            truth.append(f"S {name(r, c)} 10 {o:.6f}")
            x, y = true_xy(r, c)
            for q in ((r - 1, c), (r + 1, c), (r, c - 1), (r, c + 1)):
                if not (0 <= q[0] < n and 0 <= q[1] < n):
                    continue
                tx, ty = true_xy(*q)
                t = math.atan2(ty - y, tx - x) * RHO
                d = (t - o + rng.gauss(0.0, SIGMA_DIRECTION)) % 400.0
                s = math.hypot(tx - x, ty - y) + rng.gauss(0.0, SIGMA_DISTANCE)
                for out in (approx, truth):
                    out.append(f"M {name(*q)} H {d:.6f}")
                    out.append(f"M {name(*q)} S {s:.4f}")
    approx.append(".End")
    truth.append(".End")
    return "\n".join(approx) + "\n", "\n".join(truth) + "\n"


def run(gelvo, args, cwd):
    t0 = time.time()
    subprocess.run([gelvo] + args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.time() - t0


def form_points(path):
    pts = {}
    for line in open(path, errors="replace"):
        w = line.split()
        if len(w) >= 5 and w[0] == "P":
            pts[w[1]] = (float(w[3]), float(w[4]))
    return pts


POINT = re.compile(r"^\s+(\S+) (\*| )\s+(-?\d+\.\d{4})\s+(-?\d+\.\d{4})")


def listed_points(path):
    pts = {}
    for line in open(path, errors="replace"):
        if line.startswith(";"):
            continue
        m = POINT.search(line)
        if m:
            pts[m[1]] = (float(m[3]), float(m[4]))
    return pts


def iterations(gelvo, args, cwd):
    """Times of the iteration progress lines of a run, from its start."""
    p = subprocess.Popen([gelvo] + args, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    t0, buf, marks = time.time(), b"", []
    while True:
        ch = p.stderr.read(1)
        if not ch:
            break
        buf = (buf + ch)[-64:]
        if buf.endswith(b"Iteration in"):
            marks.append(time.time() - t0)
    p.wait()
    return marks


def main():
    gelvo = os.path.abspath(sys.argv[1])
    sizes = [int(a) for a in sys.argv[2:]] or [100]
    with tempfile.TemporaryDirectory() as d:
        for n in sizes:
            approx, truth = grid(n)
            open(os.path.join(d, "grid.nvk"), "w").write(approx)
            open(os.path.join(d, "true.nvk"), "w").write(truth)
            with_n, logged = [], []
            for _ in range(5):
                with_n.append(run(gelvo, ["grid.nvk", "-n", "-v", "-oform.nvk,log.txt"], d))
                m = re.search(r";0038: \((\S+) sec\)", open(os.path.join(d, "log.txt")).read())
                logged.append(float(m[1]) if m else float("nan"))
            without = min(run(gelvo, ["grid.nvk", "-v", "-oform0.nvk,log0.txt"], d) for _ in range(5))
            form = form_points(os.path.join(d, "form.nvk"))
            worst = max(math.hypot(form[name(r, c)][0] - true_xy(r, c)[0], form[name(r, c)][1] - true_xy(r, c)[1])
                        for r in range(n) for c in range(n))
            ref = iterations(gelvo, ["true.nvk", "-a", "-i", "-owahr.txt,wahr.log"], d)
            got = iterations(gelvo, ["grid.nvk", "-n", "-a", "-i", "-oliste.txt,liste.log"], d)
            warned = "W0001" in open(os.path.join(d, "gelvo.err"), errors="replace").read()
            a, b = listed_points(os.path.join(d, "liste.txt")), listed_points(os.path.join(d, "wahr.txt"))
            diff = max(math.hypot(a[k][0] - b[k][0], a[k][1] - b[k][1]) for k in b)
            print(f"grid {n} x {n}: approximation {min(logged):.3f} s process time logged, "
                  f"{min(with_n) - without:.2f} s wall; worst point {worst:.3f} m")
            if len(ref) >= 2:
                print(f"  one adjustment iteration from the truth: {ref[1] - ref[0]:.2f} s wall")
            print(f"  -n -a -i: {len(got)} iterations{', warning 1' if warned else ''}; from the truth "
                  f"{len(ref)}; largest difference of the listed coordinates {diff * 1000:.1f} mm")


if __name__ == "__main__":
    main()
