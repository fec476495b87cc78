#!/usr/bin/python3
"""Approximate coordinates on generated networks of 10,000 points.

approx_nets.py BUILD_DIR [GELVO_BINARY] builds each network of the table
below with the generator of the tests (BUILD_DIR/tests/approx/gelvo_netgen,
seed 1) and measures it with BUILD_DIR/tests/approx/measure, which runs
`-n`, `-n -a -i` and `-a -i` from the truth and prints one line (its
columns are described at the head of tests/approx/measure.cpp). For each
network it also reports
- the process time the approximation logs itself (log line 38, the smallest
  of three runs of `gelvo net.nvk -n`);
- the wall time of one adjustment iteration of the same network: the time
  between the progress lines of the first and the second iteration of
  `gelvo true.nvk -a -i` (as approx_grid.py measures it; for a noise-free
  network, which converges in one, on its noisy twin: the same points and
  observations with other values);
- their ratio: the approximation should take at most two iterations.
GELVO_BINARY defaults to BUILD_DIR/gelvo. Extra words after the binary
select the rows whose name contains one of them.
"""
import os
import re
import subprocess
import sys
import tempfile

from approx_grid import iterations

ROWS = [
    ("field-adjacent-noisy", "--kind field --known 3 --layout adjacent --noise"),
    ("field-adjacent-gk", "--kind field --known 3 --layout adjacent --gk"),
    ("field-spread-noisy", "--kind field --known 3 --layout spread --noise"),
    ("directions-spread", "--kind directions --known 4 --layout spread"),
    ("directions-adjacent", "--kind directions --known 4 --layout adjacent"),
    ("distances-adjacent", "--kind distances --known 3 --layout adjacent"),
    ("resection-8", "--kind resection --sights 8"),
    ("polar-noisy", "--kind polar --noise --gk"),
    ("slope3d-adjacent-noisy", "--kind slope3d --known 3 --layout adjacent --noise"),
    ("levelling-spread-noisy", "--kind levelling --known 3 --layout spread --noise --gk"),
    ("trigheights-adjacent-noisy", "--kind trigheights --known 3 --layout adjacent --noise"),
    ("trigheights-spread", "--kind trigheights --known 3 --layout spread --gk"),
    ("gnss-only-points-noisy", "--kind gnss --known 3 --layout spread --noise"),
    ("field-one-blunder", "--kind field --known 3 --layout spread --blunders 1"),
    ("field-one-blunder-noisy", "--kind field --known 3 --layout spread --noise --blunders 1"),
    ("field-blunders-1%-noisy", "--kind field --known 3 --layout spread --noise --blunders 1%"),
    ("directions-blunders-1%", "--kind directions --known 4 --layout spread --blunders 1%"),
]
SIZE = 10000


def main():
    build = os.path.abspath(sys.argv[1])
    gelvo = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(build, "gelvo")
    pick = sys.argv[3:]
    netgen = os.path.join(build, "tests", "approx", "gelvo_netgen")
    measure = os.path.join(build, "tests", "approx", "measure")
    print("| network | `-n` process [s] | one iteration [s] | ratio | measure |")
    print("|---|---:|---:|---:|---|")
    with tempfile.TemporaryDirectory() as d:
        for name, options in ROWS:
            if pick and not any(p in name for p in pick):
                continue
            args = options.split() + ["--size", str(SIZE), "--seed", "1"]
            subprocess.run([netgen] + args + [os.path.join(d, "net")], check=True)
            logged = []
            for _ in range(3):
                subprocess.run([gelvo, "net.nvk", "-n", "-v", "-oform.nvk,log.txt"], cwd=d,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                m = re.search(r";0038: \((\S+) sec\)", open(os.path.join(d, "log.txt"), errors="replace").read())
                logged.append(float(m[1]) if m else float("nan"))
            # A noise-free network converges in one iteration; its noisy twin
            # (the same points and observations, other values) takes two.
            if "--noise" not in args:
                subprocess.run([netgen] + args + ["--noise", os.path.join(d, "twin")], check=True)
            marks = iterations(gelvo, [("net" if "--noise" in args else "twin") + "_true.nvk", "-a", "-i",
                                       "-owahr.txt,wahr.log"], d)
            one = marks[1] - marks[0] if len(marks) >= 2 else float("nan")
            line = subprocess.run([measure, "--gelvo", gelvo, "--files", os.path.join(d, "net.nvk"),
                                   os.path.join(d, "net_true.nvk")], check=True, capture_output=True,
                                  text=True).stdout.strip()
            line = (line.split("|", 1)[1] if "|" in line else line).strip().replace(" | ", " ; ")
            print(f"| {name} | {min(logged):.2f} | {one:.2f} | {min(logged) / one:.1f} | {line} |", flush=True)


if __name__ == "__main__":
    main()
