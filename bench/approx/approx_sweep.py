#!/usr/bin/python3
"""What the approximation holds over many generated networks.

approx_sweep.py BUILD_DIR [--jobs J] [--seed S] [--sizes N,N,...] [--snoop]
                [--only WORD,...] [--out FILE] [--gelvo BINARY] [--tight]
                [--extra "GENERATOR-OPTIONS"]

Runs BUILD_DIR/tests/approx/measure on every combination of the generator's
kinds, the sizes (150, 500 and 2000 points by default), known points spread
and adjacent, noise-free and noisy, and no, one and 1 % gross errors, each
with its own seed counted up from S (default 26121600, which no test uses),
J at a time (resections with six sights). With --snoop the noisy networks
with gross errors also run `-n -a -i -d`. --only keeps the cases whose label contains one of the
words (e.g. traverse,loop). --extra adds generator options to every case
after its own (e.g. "--gk --sights 5", or "--known 2"). Every row is checked against what the
approximation must hold:
- `-n` exits 0 and leaves no point open that the observations determine;
  noise-free and without gross errors it places every point within 1 mm
  (plane and height) of the truth, or of the adjustment from the truth;
- `-n -a -i` and `-a -i` from the truth both exit 0 without warning 1, and
  end within the listing's last digit (0.1 mm) of each other;
- with gross errors, `-n` names every one (warning 123; in a traverse or a
  loop, whose stations have two sights, its station) and, with --snoop, the
  data snooping flags every one; not in a polar star, whose points have no
  observation to spare.
Where the adjustment from the truth itself fails or ends with warning 1, or
its data snooping (`-a -i -d` from the truth) fails or misses gross errors
and the run from `-n` flags as many, the row says REFERENCE and is counted
apart. With --tight both adjustments run
with -I1e-10,1e-10: where gross errors make the iterations converge only
linearly, the default threshold (the mean square of the corrections below
1e-6 m^2) leaves single points millimetres short of the solution, and the
two runs stop at different places of their approach.
The kinds with a part that no observation determines (line, island) must
instead leave just that part open and place none of it; their adjustments
then stop (message 39 after `-n`, message 2 from the truth).
Prints the measure line of each case with the claims it breaks, then the
count of cases that hold, by kind. With --out the lines also go to FILE.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

KINDS = ["field", "directions", "distances", "resection", "traverse", "polar", "loop", "slope3d", "levelling",
         "gnss", "trigheights", "line", "island"]
# Known points per kind: directions alone need four, a loop has its own.
KNOWN = {"directions": 4, "distances": 4}
# Six sights a resection: of four, one wrong sight makes every triple miss
# the fourth, and nothing tells which it is.
EXTRA = {"resection": ["--sights", "6"]}
# A polar point has one direction and one distance: a gross error in either
# shows in nothing. A traverse station has two sights: either reading may be
# the wrong one, and the log names the station.
UNSEEN = ("polar",)
TWO_SIGHTS = ("traverse", "loop")


def cases(sizes, first_seed, only, extra=()):
    seed = first_seed
    for kind in KINDS:
        for size in sizes:
            for layout in ("spread", "adjacent"):
                for noise in ("--exact", "--noise"):
                    for blunders in (None, "1", "1%"):
                        seed += 1
                        words = ["--kind", kind, "--size", str(size), "--known", str(KNOWN.get(kind, 3)),
                                 "--layout", layout, noise, "--seed", str(seed)] + EXTRA.get(kind, []) + list(extra)
                        if blunders:
                            words += ["--blunders", blunders]
                        label = " ".join(words)
                        if only and not any(o in label for o in only):
                            continue
                        yield label, words


UNDETERMINED = ("line", "island", "ray")


def adjusted_within(line, bound):
    """-n lies within `bound` of the adjustment from the truth: where the
    generator's rounding of its known points leaves the truth itself off
    what the observations give, that is the end to reach."""
    m = re.search(r"adjusted (\S+)", line)
    return bool(m) and m.group(1) != "-" and float(m.group(1)) <= bound


def check(line, kind, exact, has_blunders, snoop):
    """The claims a measure line breaks, as short words."""
    broken = []
    undetermined = kind in UNDETERMINED
    parts = [p.strip() for p in line.split("|")]
    if len(parts) < 5:
        return ["no line"]
    n = parts[1].split()
    nai = parts[2].split()
    tru = parts[3].split()
    diff = parts[4]
    if n[0] != "0":
        broken.append("-n rc " + n[0])
    else:
        xy, h, open_ = n[1], n[2], int(n[3])
        placed, undet = (int(v) for v in n[4].split("/"))
        if open_ > undet - placed:
            broken.append("%d open" % open_)
        if placed > 0:
            broken.append("%d undetermined placed" % placed)
        if "missing" in xy:
            broken.append("form lacks points")
        elif exact and not has_blunders and float(xy) > 1e-3 and not adjusted_within(line, 1e-3):
            broken.append("xy %s" % xy)
        if exact and not has_blunders and h != "-" and float(h) > 1e-3:
            broken.append("h %s" % h)
    if undetermined:
        if nai[0] == "0" or tru[0] == "0":
            broken.append("undetermined part adjusted")
    elif nai[0] != "0":
        broken.append("-n -a -i rc " + nai[0])
    elif "W1" in nai[-1].split(","):
        broken.append("-n -a -i W1")
    # Where the adjustment from the truth fails itself, there is nothing to
    # end where it ends: that is said apart.
    reference = undetermined or (tru[0] == "0" and "W1" not in tru[-1].split(","))
    if not reference:
        broken.append("REFERENCE " + ("rc " + tru[0] if tru[0] != "0" else "W1"))
    elif undetermined:
        pass
    elif diff in ("-", "missing"):
        if not broken:
            broken.append("diff " + diff)
    elif float(diff) > 1.0001e-4:
        broken.append("diff " + diff)
    # Gross errors in a part that nothing determines are named by nothing.
    if has_blunders and kind not in UNSEEN and not undetermined:
        m = re.search(r"named (\d+)/(\d+) \(station (\d+)\)", line)
        named = m.group(3) if m and kind in TWO_SIGHTS else (m.group(1) if m else "?")
        if not m or named != m.group(2):
            broken.append("named %s/%s" % (named, m.group(2) if m else "?"))
        # Data snooping tests with the variance factor of the solution: on
        # data without noise that is the rounding of the written values, and
        # snooping then takes out one well-fitting observation after another.
        if snoop and not undetermined and not exact and kind not in TWO_SIGHTS:
            m = re.search(r"-d: (\d+) (\d+)/(\d+)", line)
            # where data snooping from the truth stops too, or flags no more,
            # the gross errors are beyond it and not the approximation's
            t = re.search(r"\(truth (\d+) (\d+)\)", line)
            beyond = t is not None and m is not None and (
                t.group(1) != "0" or (int(t.group(2)) < int(m.group(3)) and int(m.group(2)) >= int(t.group(2))))
            if not m or m.group(1) != "0":
                broken.append(("REFERENCE " if beyond else "") + "-d rc " + (m.group(1) if m else "?"))
            elif m.group(2) != m.group(3):
                broken.append(("REFERENCE " if beyond else "") + "-d flagged %s/%s" % (m.group(2), m.group(3))
                              + (" (truth %s)" % t.group(2) if t else ""))
    return broken


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 1))
    ap.add_argument("--seed", type=int, default=26121600)
    ap.add_argument("--sizes", default="150,500,2000")
    ap.add_argument("--snoop", action="store_true")
    ap.add_argument("--only", default="")
    ap.add_argument("--out")
    ap.add_argument("--gelvo", help="the program to measure (default: the build's)")
    ap.add_argument("--tight", action="store_true")
    ap.add_argument("--extra", default="")
    a = ap.parse_args()
    measure = os.path.join(os.path.abspath(a.build), "tests", "approx", "measure")
    sizes = [int(s) for s in a.sizes.split(",")]
    only = [w for w in a.only.split(",") if w]
    todo = list(cases(sizes, a.seed, only, a.extra.split()))
    out = open(a.out, "w") if a.out else None

    def one(item):
        label, words = item
        kind = words[1]
        snoop = a.snoop and "--noise" in words and "--blunders" in words and kind not in (
            UNSEEN + TWO_SIGHTS + UNDETERMINED)
        cmd = [measure] + (["--gelvo", a.gelvo] if a.gelvo else []) + (["--snoop"] if snoop else []) + (
            ["--adjust", "-I1e-10,1e-10"] if a.tight else []) + words
        try:
            p = subprocess.run(cmd, capture_output=True, text=True, timeout=1800)
            line = p.stdout.strip() or ("measure failed: " + p.stderr.strip()[:200])
        except subprocess.TimeoutExpired:
            line = "timeout"
        return label, words, line

    held = {}
    total = {}
    refs = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for label, words, line in pool.map(one, todo):
            kind = words[1]
            broken = check(line, kind, "--exact" in words, "--blunders" in words, a.snoop)
            ref = any(b.startswith("REFERENCE") for b in broken)
            total[kind] = total.get(kind, 0) + 1
            held[kind] = held.get(kind, 0) + (0 if broken else 1)
            refs[kind] = refs.get(kind, 0) + (1 if ref else 0)
            text = "%s\n    %s%s" % (label, line, ("\n    BROKEN: " + "; ".join(broken)) if broken else "")
            print(text, flush=True)
            if out:
                print(text, file=out, flush=True)
    summary = ["", "| kind | cases | hold | reference fails |", "|---|---:|---:|---:|"]
    for k in KINDS:
        if k in total:
            summary.append("| %s | %d | %d | %d |" % (k, total[k], held[k], refs[k]))
    summary.append("| all | %d | %d | %d |" % (sum(total.values()), sum(held.values()), sum(refs.values())))
    print("\n".join(summary))
    if out:
        print("\n".join(summary), file=out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
