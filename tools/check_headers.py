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


def check(cmd, header):
    r = subprocess.run(cmd + ['-fsyntax-only', '-x', 'c++', header], capture_output=True, text=True)
    return header, r.returncode, r.stderr


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    core = flags(sys.argv[1], 'kavro_core')
    tests = flags(sys.argv[1], 'kavro_test_pch')
    files = sorted(headers())
    failed = []

    def one(h):
        return check(tests if os.path.relpath(h, ROOT).startswith('tests' + os.sep) else core, h)

    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        for header, rc, err in pool.map(one, files):
            if rc != 0:
                failed.append(header)
                sys.stderr.write(err)
    print(f'{len(files) - len(failed)} of {len(files)} headers compile on their own')
    for f in failed:
        print('not self-contained:', os.path.relpath(f, ROOT))
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
