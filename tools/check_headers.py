#!/usr/bin/env python3
"""Compiles every header of the project on its own (syntax only), so that a header which
leans on what its includer happened to include first fails here rather than in some
other build order. Unity builds hide exactly that.

  tools/check_headers.py BUILD_DIR     (a configured build with compile_commands.json)
"""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP_DIRS = {'build', '.git', 'data'}


def flags(build, target):
    """The compiler and the include paths, definitions and language flags of one of the
    build's targets (no outputs, no forced includes, no sanitizers)."""
    for entry in json.load(open(os.path.join(build, 'compile_commands.json'))):
        if target + '.dir' in entry['command']:
            args = shlex.split(entry['command'])
            break
    else:
        sys.exit(f'no {target} compile command in {build}')
    out, i = [args[0]], 1
    while i < len(args):
        a = args[i]
        if a == '-isystem':
            out += args[i:i + 2]
            i += 2
            continue
        if a.startswith(('-D', '-I', '-std=')) or (a.startswith('-f') and 'sanitize' not in a):
            out.append(a)
        i += 1
    return out


def headers():
    for top, dirs, files in os.walk(ROOT):
        first = os.path.relpath(top, ROOT).split(os.sep)[0]
        if first != '.' and (first in SKIP_DIRS or first.startswith(('build', '.'))):
            dirs[:] = []
            continue
        for f in files:
            if f.endswith('.h'):
                yield os.path.join(top, f)


def check(cmd, batch):
    """Compiles each header of the batch as its own translation unit, in one compiler run; when
    the run fails, each header again alone to name the ones at fault."""
    r = subprocess.run(cmd + ['-fsyntax-only', '-x', 'c++'] + batch, capture_output=True, text=True)
    if r.returncode == 0:
        return []
    if len(batch) == 1:
        return [(batch[0], r.stderr)]
    return [fault for header in batch for fault in check(cmd, [header])]


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    core = flags(sys.argv[1], 'kavro_core')
    tests = flags(sys.argv[1], 'kavro_test_pch')
    files = sorted(headers())
    groups = {False: [], True: []}
    for h in files:
        groups[os.path.relpath(h, ROOT).startswith('tests' + os.sep)].append(h)
    cores = len(os.sched_getaffinity(0))
    # The driver starts a compiler per header anyway, so small batches cost little, and they keep
    # every core busy to the end: a batch of a tenth of the headers left one core compiling alone
    # for minutes. The test headers (gtest on top) take longest: they go first.
    size = 4
    jobs = [(tests if is_test else core, group[i:i + size])
            for is_test, group in sorted(groups.items(), reverse=True) for i in range(0, len(group), size)]
    failed = []
    with concurrent.futures.ThreadPoolExecutor(cores) as pool:
        for faults in pool.map(lambda job: check(*job), jobs):
            for header, err in faults:
                failed.append(header)
                sys.stderr.write(err)
    print(f'{len(files) - len(failed)} of {len(files)} headers compile on their own')
    for f in sorted(failed):
        print('not self-contained:', os.path.relpath(f, ROOT))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
