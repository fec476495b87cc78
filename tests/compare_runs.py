#!/usr/bin/env python3
# Usage: tests/compare_runs.py OLD_GELVO NEW_GELVO [RECORD_DIR] [--e2e BUILD_DIR]
#        (or: record GELVO DIR; compare DIR_A DIR_B)
#
# Runs a gelvo binary on every network the end-to-end tests keep as a file
# (examples/*.nvk, tests/e2e/data/**/*.nvk) under a fixed set of option sets,
# each run in a fresh directory, and records its exit code, standard output,
# standard error and every file the directory holds afterwards (gelvo.err, the
# listing, plots, scenes, XML, matrices, rewritten inputs). Only what carries
# the date or the run time is masked: the date line of the argument text, the
# export dates and the times in seconds of the closing warning, the progress
# text and the log. Two such records are then compared byte for byte; any
# difference, a missing or an extra file fails the comparison.
#
# With --e2e, the test suite of BUILD_DIR runs once with GELVO_E2E_CAPTURE
# set, which keeps every run of the end-to-end tests as it starts (its
# directory, arguments, environment and redirections, the networks they
# write inline included); each kept run is then replayed with both binaries
# in the directory it ran in, and what each leaves is recorded the same way.
#
# With two binaries it records both (under RECORD_DIR, default a temporary
# directory) and compares them; the exit code is 0 exactly when the records
# are the same.
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Option sets: (label, words, whether the scene's skeleton is copied in).
OPTION_SETS = [
    ("none", [], False),
    ("a_i", ["-a", "-i"], False),
    ("n_a_i", ["-n", "-a", "-i"], False),
    ("a_i_p_svg_X_3", ["-a", "-i", "-p", "-Psvg", "-X", "-3"], True),
    ("a_i_ps_p", ["-a", "-i", "-Pps", "-p"], False),
    ("s", ["-s"], False),
    ("a_d", ["-a", "-d"], False),
    ("a_l", ["-a", "-l"], False),
    ("a_V", ["-a", "-V"], False),
    ("a_f", ["-a", "-f"], False),
    # Further paths of the run's order: the robust listing without -a, the
    # L-infinity run, the start values of a free network after -n, the
    # closing check, the debug and binary matrix files, the HP-GL plot, the
    # listing and log in files, and the simulation together with -n.
    ("l", ["-l"], False),
    ("8", ["-8"], False),
    ("n_f_a", ["-n", "-f", "-a"], False),
    ("a_S", ["-a", "-S"], False),
    ("a_D_b", ["-a", "-D", "-b"], False),
    ("a_p_X", ["-a", "-p", "-X", "-3"], True),
    ("a_o", ["-a", "-i", "-ogelvo.lst,gelvo.log"], False),
    ("s_n", ["-s", "-n"], False),
    ("n", ["-n"], False),
]

# The template the end-to-end tests write for a network's .Modell line.
MODEL_TEMPLATE = b"#VRML V2.0 utf8\n"

MASKS = [
    # asctime in the argument text and the scene header's date.
    (re.compile(rb"(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                rb"[ \d]\d \d\d:\d\d:\d\d \d{4}"), b"<DATE>"),
    # The XML export's date.
    (re.compile(rb"\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d"), b"<DATE>"),
    # Run times: "(%.3lf s)", "(%.3lf sec)", "(%.3lf s Inversionen)".
    (re.compile(rb"\(\s*-?\d+\.\d{3} (s|sec|s Inversionen)\)"), rb"(<TIME> \1)"),
]


def mask(data):
    for pattern, repl in MASKS:
        data = pattern.sub(repl, data)
    return data


def networks():
    found = []
    for d in ("examples", "tests/e2e/data"):
        for root, _, files in os.walk(os.path.join(SOURCE, d)):
            for f in files:
                if f.endswith(".nvk"):
                    found.append(os.path.relpath(os.path.join(root, f), SOURCE))
    return sorted(found)


def model_templates(text):
    return sorted(set(m.decode("latin-1") for m in re.findall(rb"^\.Modell\s.*?File=(\S+)", text, re.M)))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def record(gelvo, out):
    gelvo = os.path.abspath(gelvo)
    out = os.path.abspath(out)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    # Every run happens in the same directory, so that a path a file names
    # is the same in both records.
    work = os.path.join(tempfile.gettempdir(), "gelvo_compare_work")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "TZ": "UTC", "HOME": work}
    runs = 0
    for net in networks():
        text = open(os.path.join(SOURCE, net), "rb").read()
        for label, words, skeleton in OPTION_SETS:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            name = os.path.basename(net)
            write(os.path.join(work, name), text)
            for tpl in model_templates(text):
                if os.path.basename(tpl) == tpl:
                    write(os.path.join(work, tpl), MODEL_TEMPLATE)
            if skeleton:
                shutil.copy(os.path.join(SOURCE, "examples", "control.skel"), work)
            # The program's name is part of the argument text: both binaries
            # run as "gelvo".
            p = subprocess.run(["gelvo", name] + words, executable=gelvo, cwd=work, env=env,
                               stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
            case = os.path.join(out, net.replace("/", "__"), label)
            write(os.path.join(case, "exit"), b"%d\n" % p.returncode)
            write(os.path.join(case, "stdout"), mask(p.stdout))
            write(os.path.join(case, "stderr"), mask(p.stderr))
            for root, _, files in os.walk(work):
                for f in files:
                    src = os.path.join(root, f)
                    rel = os.path.relpath(src, work)
                    write(os.path.join(case, "files", rel), mask(open(src, "rb").read()))
            runs += 1
    shutil.rmtree(work, ignore_errors=True)
    print("recorded %d runs (%d networks x %d option sets) of %s in %s"
          % (runs, len(networks()), len(OPTION_SETS), gelvo, out))


def capture(build, keep):
    """Runs the test suite of `build` keeping every end-to-end run in `keep`."""
    if os.path.exists(keep):
        shutil.rmtree(keep)
    os.makedirs(keep)
    env = dict(os.environ, GELVO_E2E_CAPTURE=keep)
    jobs = str(os.cpu_count() or 2)
    p = subprocess.run(["ctest", "--test-dir", build, "-j", jobs], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if p.returncode != 0:
        sys.stderr.write("the test suite of %s failed while its runs were kept\n" % build)
    kept = sorted(os.listdir(keep))
    print("kept %d runs of the end-to-end tests in %s" % (len(kept), keep))
    return p.returncode == 0


def quote(word):
    return "'" + word.replace("'", "'\\''") + "'"


def replay(gelvo, keep, out):
    """Replays every kept run with `gelvo` and records what it leaves."""
    gelvo = os.path.abspath(gelvo)
    out = os.path.abspath(out)
    if os.path.exists(out):
        shutil.rmtree(out)
    os.makedirs(out)
    # Both binaries run from the same path: the program's name is part of
    # the argument text a run writes, and a test's command may start with
    # another program (timeout) that runs it.
    program = os.path.join(tempfile.gettempdir(), "gelvo_compare_bin", "gelvo")
    os.makedirs(os.path.dirname(program), exist_ok=True)
    shutil.copy2(gelvo, program)
    runs = 0
    for case in sorted(os.listdir(keep)):
        src = os.path.join(keep, case)
        read = lambda f: open(os.path.join(src, f), "rb").read()
        cwd = read("cwd").decode()
        args = [a.decode("latin-1") for a in read("args").split(b"\0")[:-1]]
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C", "TZ": "UTC",
               "HOME": os.environ.get("HOME", "/tmp")}
        for v in read("vars").split(b"\0")[:-1]:
            k, _, val = v.decode("latin-1").partition("=")
            env[k] = val
        # The run happens where it ran in the test, so that the paths the
        # arguments and the written files name are the same.
        if os.path.lexists(cwd):
            subprocess.run(["rm", "-rf", cwd])
        os.makedirs(os.path.dirname(cwd), exist_ok=True)
        subprocess.run(["cp", "-a", os.path.join(src, "dir"), cwd], check=True)
        cmd = "cd %s && %s %s %s %s < /dev/null" % (
            quote(cwd), read("env").decode("latin-1"), quote(program),
            " ".join(quote(a) for a in args), read("shell").decode("latin-1"))
        try:
            p = subprocess.run(["sh", "-c", cmd], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=600)
            code = p.returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
        rec = os.path.join(out, case)
        write(os.path.join(rec, "exit"), b"%s\n" % str(code).encode())
        subprocess.run(["chmod", "-R", "u+rwX", cwd])
        for root, _, files in os.walk(cwd):
            for f in files:
                path = os.path.join(root, f)
                rel = os.path.relpath(path, cwd)
                if os.path.islink(path) or not os.path.isfile(path):
                    write(os.path.join(rec, "files", rel), b"<not a regular file>\n")
                    continue
                write(os.path.join(rec, "files", rel), mask(open(path, "rb").read()))
        subprocess.run(["rm", "-rf", cwd])
        runs += 1
    print("replayed %d kept runs with %s in %s" % (runs, gelvo, out))


def tree(base):
    found = set()
    for root, _, files in os.walk(base):
        for f in files:
            found.add(os.path.relpath(os.path.join(root, f), base))
    return found


def compare(a, b):
    ta, tb = tree(a), tree(b)
    differ = []
    for rel in sorted(ta & tb):
        if open(os.path.join(a, rel), "rb").read() != open(os.path.join(b, rel), "rb").read():
            differ.append(rel)
    only_a, only_b = sorted(ta - tb), sorted(tb - ta)
    for rel in only_a:
        print("only in %s: %s" % (a, rel))
    for rel in only_b:
        print("only in %s: %s" % (b, rel))
    for rel in differ:
        print("differs: %s" % rel)
    held = sum(1 for rel in ta & tb if os.sep + "files" + os.sep in rel)
    print("compared %d recorded files (exit codes, standard output and error, and %d files the run "
          "directories held afterwards, the inputs included): %d differ, %d missing, %d extra"
          % (len(ta & tb), held, len(differ), len(only_a), len(only_b)))
    return not (differ or only_a or only_b)


def main(argv):
    if len(argv) == 4 and argv[1] == "record":
        record(argv[2], argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "compare":
        return 0 if compare(argv[2], argv[3]) else 1
    build = None
    if "--e2e" in argv:
        i = argv.index("--e2e")
        if i + 1 >= len(argv):
            sys.stderr.write("--e2e needs the build directory whose tests keep the runs\n")
            return 2
        build = argv[i + 1]
        argv = argv[:i] + argv[i + 2:]
    if len(argv) in (3, 4):
        base = os.path.abspath(argv[3] if len(argv) == 4 else tempfile.mkdtemp(prefix="gelvo_compare_"))
        old, new = os.path.join(base, "old"), os.path.join(base, "new")
        record(argv[1], old)
        record(argv[2], new)
        same = compare(old, new)
        if build:
            keep = os.path.join(base, "kept")
            suite = capture(build, keep)
            replay(argv[1], keep, os.path.join(base, "e2e_old"))
            replay(argv[2], keep, os.path.join(base, "e2e_new"))
            same = compare(os.path.join(base, "e2e_old"), os.path.join(base, "e2e_new")) and same and suite
        return 0 if same else 1
    sys.stderr.write(open(os.path.abspath(__file__)).read().split("\n")[1] + "\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
