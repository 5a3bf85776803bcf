#!/bin/sh
# The traffic checks over runs too long for the test suite: an hour of the demo with seeds 1 to 3, an
# hour of the traffic grid (data/demo/make_demo.py --traffic-grid) with seeds 1 and 2 and its first
# 15 minutes with seed 3, every car checked after every 200 ms step (kavro-inspect traffic --check).
# Prints each run's check line with its collisions and cars through the crossings per hour, and exits
# with status 1 when a run broke a check. The suite runs only the demo hours.
# Usage: bench/traffic_invariants.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(dirname "$0")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

python3 "$here/../data/demo/make_demo.py" --traffic-grid "$out/TrafficGrid.zip"
python3 -c "import sys, zipfile
for p in sys.argv[2:]:
    zipfile.ZipFile(p).extractall(sys.argv[1])" "$out" "$out/TrafficGrid.zip" "$here/../data/demo/KavroDemo.zip"
status=0
run() { # scene seed seconds
    if "$build/kavro-inspect" traffic "$out/$1.rd" --seconds "$3" --seed "$2" --check >"$out/run.txt"; then
        :
    else
        status=1
    fi
    line=$(tail -n 1 "$out/run.txt")
    echo "$line" | awk -v what="$1 seed $2, $3 s:" -v s="$3" '{
        split($2, c, "="); split($7, t, "=");
        printf "%s %s (%.0f collisions and %.0f cars through per hour)\n", what, $0, c[2] * 3600 / s, t[2] * 3600 / s }'
}
for seed in 1 2 3; do run KavroDemo "$seed" 3600; done
for seed in 1 2; do run TrafficGrid "$seed" 3600; done
run TrafficGrid 3 900
exit $status
