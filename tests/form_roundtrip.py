#!/usr/bin/env python3
# Usage: tests/form_roundtrip.py GELVO CAPTURE_DIR
#
# The input form of every network that the end-to-end tests run the program
# on, as kept by a run of the end-to-end tests with GELVO_E2E_CAPTURE set to
# CAPTURE_DIR (see tests/e2e/run_gelvo.h): for each distinct input file, the
# run without options writes its form; the form, read in the same directory,
# must give the same form again (but for the header), and every adjusting
# option set the tests used on that network (without -n and -s, whose forms
# hold what the run computed), and the free, L-infinity and variance-component
# runs of every network (FORM_OPTIONS), must give the same exit code and,
# after a complete run, the same listing bytes but for its date line. Networks
# the program refuses are passed over; a run that does not end within
# TIMEOUT seconds is counted apart. Prints each difference; exit code 0 when
# none.
import collections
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
TIMEOUT = 120


def run(gelvo, where, args):
    try:
        p = subprocess.run([gelvo] + args, cwd=where, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    return p.returncode


def adjusts(args):
    if any(a.startswith('-n') or a.startswith('-s') for a in args):
        return False
    return any(a.startswith('-') and a[1:2] not in ('o', 'X', 'p', 'P', '3', 'Y', 't') and
               any(c in a[1:] for c in 'al8d') for a in args)


def main():
    gelvo, capture = os.path.abspath(sys.argv[1]), sys.argv[2]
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
        nets.setdefault(key, (base, args[0], []))[2].append(args[1:])
    count = collections.Counter()
    work = tempfile.mkdtemp(prefix='gelvo_form_')
    for base, name, argsets in nets.values():
        a, b = os.path.join(work, 'a'), os.path.join(work, 'b')
        for d in (a, b):
            shutil.rmtree(d, ignore_errors=True)
            shutil.copytree(os.path.join(base, 'dir'), d, symlinks=True)
        if run(gelvo, a, [name, '-oform.x', '-v']) != 0:
            count['refused'] += 1
            continue
        form = open(os.path.join(a, 'form.x'), 'rb').read()
        open(os.path.join(b, name), 'wb').write(form)
        if run(gelvo, b, [name, '-oform.x', '-v']) != 0:
            print('form not read back:', base, name)
            count['different'] += 1
            continue
        if body(open(os.path.join(b, 'form.x'), 'rb').read()) != body(form):
            print('form of the form differs:', base, name)
            count['different'] += 1
            continue
        same = True
        done = set()
        for args in [tuple(w for w in args if w[:2] not in ('-o', '-X', '-p', '-3', '-D')) for args in argsets] + \
                FORM_OPTIONS:
            if not adjusts(args) or args in done:
                continue
            done.add(args)
            codes = [run(gelvo, d, [name, '-olisting.x', '-v'] + list(args)) for d in (a, b)]
            if None in codes:
                print('no end within %d s:' % TIMEOUT, base, name, ' '.join(args), codes)
                count['timeout'] += 1
                continue
            if codes[0] != codes[1]:
                print('exit codes differ:', base, name, ' '.join(args), codes)
                same = False
            elif codes[0] == 0 and len({without_date(open(os.path.join(d, 'listing.x'), 'rb').read())
                                        for d in (a, b)}) != 1:
                print('listings differ:', base, name, ' '.join(args))
                same = False
            count['listings'] += 1
        count['same' if same else 'different'] += 1
    shutil.rmtree(work, ignore_errors=True)
    print(dict(count))
    return 1 if count['different'] else 0


if __name__ == '__main__':
    sys.exit(main())
