#!/usr/bin/env python3
# Usage: tests/form_roundtrip.py [-j JOBS] [--timeout S] GELVO CAPTURE_DIR
#        tests/form_roundtrip.py [-j JOBS] [--timeout S] GELVO --list LIST
#
# The input form of networks read back: for each distinct network, the run
# without options writes its form; the form, read in the same directory, must
# give the same form again (but for the header), and every adjusting option
# set its tests used on that network (without -n and -s, whose forms hold what
# the run computed), and the free, L-infinity and variance-component runs of
# every network (FORM_OPTIONS), must give the same exit code and, after a
# complete run, the same listing bytes but for its date line.
#
# The networks come either from a run of the end-to-end tests with
# GELVO_E2E_CAPTURE set to CAPTURE_DIR (see tests/e2e/run_gelvo.h: every
# network they run, with the files of its directory and the options of each
# run), or from LIST, a file of lines "NETWORK [OPTIONS]" naming network files
# beside it (each read alone in a directory of its own; '#' starts a remark,
# a line without options only names the network).
#
# Networks the program refuses are passed over; a run that does not end
# within the timeout (default 120 s) is counted apart. The networks are
# checked JOBS at a time (default 3). Prints each difference and the counts;
# exit code 0 when there is none (a run that does not end counts as one with
# --list, whose networks are all small).
import collections
import concurrent.futures
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile


def body(text):
    lines = text.split(b'\n')
    i = 0
    while i < len(lines) and lines[i].startswith(b';'):
        i += 1
    return b'\n'.join(lines[i:])


def without_date(text):
    return text.split(b'\n', 1)[1] if b'\n' in text else text


# Run on every network besides the option sets its tests used: the options
# under which re-read forms listed differently (the sign of a zero, the last
# digits of the convergence line).
FORM_OPTIONS = [('-a', '-i', '-f'), ('-8', '-a'), ('-V', '-a', '-i')]


def run(gelvo, where, args, timeout):
    try:
        p = subprocess.run([gelvo] + args, cwd=where, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return p.returncode


def adjusts(args):
    if any(a.startswith('-n') or a.startswith('-s') for a in args):
        return False
    return any(a.startswith('-') and a[1:2] not in ('o', 'X', 'p', 'P', '3', 'Y', 't') and
               any(c in a[1:] for c in 'al8d') for a in args)


def captured(capture):
    """(source directory, network name, option sets) of each distinct network of a capture."""
    nets = collections.OrderedDict()
    for r in sorted(os.listdir(capture)):
        base = os.path.join(capture, r)
        try:
            words = open(os.path.join(base, 'args'), 'rb').read().split(b'\0')[:-1]
        except OSError:
            continue
        args = [w.decode('latin-1') for w in words]
        if not args or args[0].startswith('-'):
            continue
        net = os.path.join(base, 'dir', args[0])
        if not os.path.isfile(net):
            continue
        key = hashlib.sha1(open(net, 'rb').read()).hexdigest()
        nets.setdefault(key, (os.path.join(base, 'dir'), args[0], []))[2].append(args[1:])
    return list(nets.values())


def listed(path):
    """The same for the networks a list file names."""
    nets = collections.OrderedDict()
    where = os.path.dirname(os.path.abspath(path))
    for line in open(path, encoding='latin-1'):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        nets.setdefault(words[0], (os.path.join(where, words[0]), None, []))
        if words[1:]:
            nets[words[0]][2].append(words[1:])
    return list(nets.values())


def check(gelvo, source, name, argsets, timeout):
    """Reads back the form of one network: (kind, lines reported, listings compared, runs cut off)."""
    work = tempfile.mkdtemp(prefix='gelvo_form_')
    try:
        a, b = os.path.join(work, 'a'), os.path.join(work, 'b')
        if name is None:
            name = os.path.basename(source)
            for d in (a, b):
                os.makedirs(d)
                shutil.copy(source, d)
        else:
            for d in (a, b):
                shutil.copytree(source, d, symlinks=True)
        what = '%s %s' % (source, name)
        code = run(gelvo, a, [name, '-oform.x', '-v'], timeout)
        if code is None:
            return 'no form', ['no form within %d s: %s' % (timeout, what)], 0, 1
        if code != 0:
            return 'refused', [], 0, 0
        form = open(os.path.join(a, 'form.x'), 'rb').read()
        open(os.path.join(b, name), 'wb').write(form)
        if run(gelvo, b, [name, '-oform.x', '-v'], timeout) != 0:
            return 'different', ['form not read back: ' + what], 0, 0
        if body(open(os.path.join(b, 'form.x'), 'rb').read()) != body(form):
            return 'different', ['form of the form differs: ' + what], 0, 0
        report, listings, timeouts, same = [], 0, 0, True
        done = set()
        for args in [tuple(w for w in args if w[:2] not in ('-o', '-X', '-p', '-3', '-D')) for args in argsets] + \
                FORM_OPTIONS:
            if not adjusts(args) or args in done:
                continue
            done.add(args)
            # The form's run only after the original's ended in time.
            codes = [run(gelvo, a, [name, '-olisting.x', '-v'] + list(args), timeout)]
            if codes[0] is not None:
                codes.append(run(gelvo, b, [name, '-olisting.x', '-v'] + list(args), timeout))
            listings += 1
            if None in codes:
                report.append('no end within %d s: %s %s %s' % (timeout, what, ' '.join(args), codes))
                timeouts += 1
            elif codes[0] != codes[1]:
                report.append('exit codes differ: %s %s %s' % (what, ' '.join(args), codes))
                same = False
            elif codes[0] == 0 and len({without_date(open(os.path.join(d, 'listing.x'), 'rb').read())
                                        for d in (a, b)}) != 1:
                report.append('listings differ: %s %s' % (what, ' '.join(args)))
                same = False
        return ('same' if same else 'different'), report, listings, timeouts
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    jobs, timeout, listfile = 3, 120, None
    args = []
    i = 0
    while i < len(argv):
        if argv[i] == '-j' and i + 1 < len(argv):
            jobs = int(argv[i + 1])
            i += 2
        elif argv[i].startswith('-j') and argv[i][2:].isdigit():
            jobs = int(argv[i][2:])
            i += 1
        elif argv[i] == '--timeout' and i + 1 < len(argv):
            timeout = float(argv[i + 1])
            i += 2
        elif argv[i] == '--list' and i + 1 < len(argv):
            listfile = argv[i + 1]
            i += 2
        else:
            args.append(argv[i])
            i += 1
    if len(args) != (1 if listfile else 2):
        sys.stderr.write(open(os.path.abspath(__file__)).read().split('\n')[1] + '\n')
        return 2
    gelvo = os.path.abspath(args[0])
    nets = listed(listfile) if listfile else captured(args[1])
    count = collections.Counter()
    with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(check, gelvo, source, name, argsets, timeout) for source, name, argsets in nets]
        for future in futures:
            kind, report, listings, timeouts = future.result()
            for line in report:
                print(line, flush=True)
            count[kind] += 1
            count['listings'] += listings
            count['cut off'] += timeouts
    print(dict(count))
    if count['different'] or (listfile and count['cut off']):
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
