#!/bin/sh
# Unpacking a scene package: `kavro-inspect unzip` beside Info-ZIP's unzip on the same package of about
# 27 MB (scene text, pictures that deflate and pictures that do not, in folders), both on one core,
# alternating, in one run. Prints each one's median wall and CPU time of RUNS runs and their ratios (the
# CPU time is the steadier figure on a busy machine).
# Usage: bench/unzip_vs_infozip.sh [BUILD_DIR] [CORE] [RUNS]
set -eu
build=${1:-build}
core=${2:-0}
runs=${3:-7}
for tool in unzip zip python3 taskset /usr/bin/time; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool: not installed"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package's content, the same on every run.
python3 - "$work/content" <<'EOF'
import os, random, sys
root = sys.argv[1]
rng = random.Random(1234)
words = ["road ", "lane ", "curve ", "signal ", "bridge ", "river ", "tree ", "car ", "section\r\n",
         "1.250 ", "-3.5 ", "Intersection ", "Width = ", "Height = ", "{\r\n", "}\r\n",
         "TurningPointClass ", "0.000125 "]
def text(n):
    parts, size = [], 0
    while size < n:
        w = rng.choice(words)
        if rng.random() < 0.15:
            w += str(rng.randrange(100000)) + " "
        parts.append(w)
        size += len(w)
    return "".join(parts)[:n].encode()
def picture(n, noise):
    # Smooth rows with some noise: deflates to about half.
    out = bytearray(n)
    v = 0
    for i in range(n):
        v = (v + (1 if i % 7 else -3) + (rng.randrange(noise) if noise else 0)) & 0xFF
        out[i] = v
    return bytes(out)
def write(path, data):
    path = os.path.join(root, path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
for i in range(12):
    write(f"Scenes/part{i:02d}.rd", text(2_000_000))
for i in range(40):
    write(f"Textures/Ground/tex{i:03d}.bmp", picture(300_000, 6))
for i in range(26):
    write(f"Textures/Photos/photo{i:03d}.jpg", rng.randbytes(400_000))
for i in range(200):
    write(f"Models/Small/model{i:03d}.3ds", picture(20_000, 3) + text(10_000))
EOF
(cd "$work/content" && zip -q -r -6 "$work/package.zip" .)
printf 'package: %s bytes, %s members\n' "$(stat -c %s "$work/package.zip")" \
    "$(unzip -Z1 "$work/package.zip" | wc -l)"

# Wall and CPU (user + system) milliseconds of one run of the command, the target emptied first.
time_one() {
    rm -rf "$work/out"
    mkdir "$work/out"
    /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$core" "$@" >/dev/null
    awk '{printf "%d:%d", $1 * 1000, ($2 + $3) * 1000}' "$work/time"
}
ours="" theirs=""
run=0
while [ "$run" -lt "$runs" ]; do
    ours="$ours $(time_one "$build/kavro-inspect" unzip "$work/package.zip" "$work/out")"
    theirs="$theirs $(time_one unzip -q -o "$work/package.zip" -d "$work/out")"
    run=$((run + 1))
done
# Median of field F (1 wall, 2 CPU) of the runs.
median() {
    echo "$1" | tr ' ' '\n' | grep . | cut -d: -f"$2" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
ow=$(median "$ours" 1) oc=$(median "$ours" 2) tw=$(median "$theirs" 1) tc=$(median "$theirs" 2)
printf 'kavro-inspect unzip: median wall %d ms, CPU %d ms\n' "$ow" "$oc"
printf 'Info-ZIP unzip:      median wall %d ms, CPU %d ms\n' "$tw" "$tc"
awk -v ow="$ow" -v tw="$tw" -v oc="$oc" -v tc="$tc" \
    'BEGIN {printf "ratio (ours / Info-ZIP): wall %.2f, CPU %.2f\n", ow / tw, oc / tc}'
