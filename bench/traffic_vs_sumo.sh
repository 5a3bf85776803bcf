#!/bin/sh
# Traffic on a 6 x 6 grid of signalled crossings 400 m apart, two lanes each way, stepped at 200 ms on
# one core: KavroRoad's traffic worker (kavro-inspect traffic, the worker path) beside SUMO on the
# grid netgenerate builds, both in one run. Both do the same work: the same network (roads reaching
# 190 m past the outer crossings, where they end without signals), the same signal plan (10 s green,
# 3 s amber and 2 s all red for each road, a 30 s cycle, turns giving way), the same 200 ms step, and
# as many cars entering at the network's ends as KavroRoad's generators started (SUMO's trips run from
# an end to an end at even intervals). Each reports vehicle updates per wall-clock second; on a loaded
# machine the process does not have its core to itself, so the updates per second of CPU time the
# process used are printed beside them.
# sumo, netgenerate and randomTrips.py come with Debian's sumo and sumo-tools packages, installed for
# this comparison only.
# Usage: bench/traffic_vs_sumo.sh [BUILD_DIR [SECONDS [CARS_PER_HOUR_PER_GENERATOR [CORE]]]]
set -eu
build=${1:-build}
seconds=${2:-3600}
rate=${3:-1200}
core=${4:-0}
here=$(dirname "$0")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 "$here/../data/demo/make_demo.py" --traffic-grid "$out/TrafficGrid.zip" "$rate"
(cd "$out" && python3 -c "import zipfile; zipfile.ZipFile('TrafficGrid.zip').extractall('.')")
# CPU seconds (user + system) of a command run by /usr/bin/time -o FILE.
cpu() { awk '{print $1 + $2}' "$1"; }
start=$(date +%s%N)
ours=$(/usr/bin/time -f '%U %S' -o "$out/ours.time" taskset -c "$core" "$build/kavro-inspect" traffic \
    "$out/TrafficGrid.rd" --seconds "$seconds" --seed 1)
end=$(date +%s%N)
updates=$(echo "$ours" | sed -n 's/.*updates=\([0-9]*\).*/\1/p')
spawned=$(echo "$ours" | sed -n 's/.*spawned=\([0-9]*\).*/\1/p')
printf 'KavroRoad: %s (generators %s cars/h, %s s simulated in %s s wall, %s s CPU; %.0f updates per CPU second)\n' \
    "$ours" "$rate" "$seconds" "$(( (end - start) / 1000000000 ))" "$(cpu "$out/ours.time")" \
    "$(echo "$updates $(cpu "$out/ours.time")" | awk '{print $1 / $2}')"

if ! command -v sumo >/dev/null 2>&1; then
    echo "sumo: not installed (apt-get install sumo sumo-tools)"
    exit 0
fi
SUMO_HOME=${SUMO_HOME:-/usr/share/sumo}
export SUMO_HOME
# The crossings signalled, the ends of the roads not; the cycle as the scene's crossings have it.
crossings=$(for c in A B C D E F; do for i in 0 1 2 3 4 5; do printf '%s%d,' "$c" "$i"; done; done)
netgenerate --grid --grid.number=6 --grid.length=400 --grid.attach-length=190 --default.lanenumber=2 \
    --tls.set "${crossings%,}" --tls.green.time 10 --tls.yellow.time 3 --tls.allred.time 2 \
    --tls.left-green.time 0 -o "$out/grid.net.xml" >"$out/net.log" 2>&1
period=$(echo "$seconds $spawned" | awk '{ if ($2 > 0) print $1 / $2; else print $1 }')
python3 "$SUMO_HOME/tools/randomTrips.py" -n "$out/grid.net.xml" -b 0 -e "$seconds" -p "$period" \
    --fringe-factor max --seed 42 -o "$out/trips.xml" >"$out/trips.log" 2>&1
/usr/bin/time -f '%U %S' -o "$out/sumo.time" taskset -c "$core" sumo -n "$out/grid.net.xml" -r "$out/trips.xml" --step-length 0.2 --end "$seconds" \
    --duration-log.statistics --no-step-log --no-warnings >"$out/sumo.log" 2>&1
ups=$(awk '/UPS:/ {print $2}' "$out/sumo.log")
running=$(awk '/Running:/ {print $2}' "$out/sumo.log")
inserted=$(awk '/Inserted:/ {print $2}' "$out/sumo.log")
duration=$(awk '/Duration:/ {sub(/s$/, "", $2); print $2; exit}' "$out/sumo.log")
if [ -z "$ups" ]; then
    cat "$out/sumo.log" >&2
    exit 1
fi
printf 'SUMO:      cars=%s inserted=%s of %s ups=%.0f (%s s simulated in %s s wall, %s s CPU; %.0f updates per CPU second)\n' \
    "$running" "$inserted" "$spawned" "$ups" "$seconds" "$duration" "$(cpu "$out/sumo.time")" \
    "$(echo "$ups $duration $(cpu "$out/sumo.time")" | awk '{print $1 * $2 / $3}')"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
