#!/usr/bin/env bash
# Times the whole posterior-mode search of the worked example with regimefit's default
# options, in a scratch directory so that no earlier output is resumed.
#
#   bench/time_estimation.sh [build-dir] [initialisation-file]
#
# build-dir defaults to build; the initialisation file to the worked example's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
init=${2:-$root/examples/init_usmacro.dat}
[ -f "$init" ] || init=$root/bench/data/usmacro3_2state.dat
program=$build/bin/regimefit
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$init" "$scratch/init_timing.dat"
cd "$scratch"
start=$(date +%s.%N)
"$program" -ft timing > regimefit.log
end=$(date +%s.%N)
echo "initialisation file: $init"
grep -E '^(Elapsed time|Likelihood Value|Posterior Value):' est_final_timing.dat
echo "records written: $(grep -c '^//=== Iteration' est_intermediate_timing.dat)"
echo "wall time of the whole run: $(echo "$end - $start" | bc) seconds"
