#!/usr/bin/env bash
# Times a whole posterior-mode search with regimefit's default options, in a scratch directory
# so that no earlier output is resumed.
#
#   bench/time_estimation.sh [build-dir] [model]
#
# build-dir defaults to build. model is worked_example (the default: regimeseed writes the
# initialisation file from examples/us_macro_prepared.txt and examples/us_macro_states.txt),
# twelve_states_four_variables (the same from bench/data/us_macro4_prepared.txt and
# bench/data/us_macro4_states.txt), or the path of an initialisation file.
# With KEEP=dir set, the run's files are copied into dir (to compare two builds' output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
model=${2:-worked_example}
need() { [ -x "$build/bin/$1" ] || { echo "no $build/bin/$1: build first" >&2; exit 1; }; }
need regimefit

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
seed() {
  need regimeseed
  init="$1 + $(basename "$2")"
  (cd "$scratch" && "$build/bin/regimeseed" "$1" "$2" timing > regimeseed.log)
}
case "$model" in
  worked_example) seed "$root/examples/us_macro_prepared.txt" "$root/examples/us_macro_states.txt" ;;
  twelve_states_four_variables) seed "$root/bench/data/us_macro4_prepared.txt" "$root/bench/data/us_macro4_states.txt" ;;
  *)
    init=$(cd "$(dirname "$model")" && pwd)/$(basename "$model")
    cp "$init" "$scratch/init_timing.dat"
    ;;
esac
cd "$scratch"

start=$(date +%s.%N)
"$build/bin/regimefit" -ft timing > regimefit.log
end=$(date +%s.%N)
echo "model: $init"
grep -E '^(Elapsed time|Likelihood Value|Prior Value|Posterior Value):' est_final_timing.dat
echo "records written: $(grep -c '^//=== Iteration' est_intermediate_timing.dat)"
echo "minimiser iterations: $(grep -c 'New value of the obj. func.' regimefit.log)"
echo "wall time of the whole run: $(echo "$end - $start" | bc) seconds"
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp init_timing.dat est_intermediate_timing.dat est_final_timing.dat est_gbminwel_timing.dat regimefit.log "$KEEP"/
fi
