#!/usr/bin/env bash
# Times the whole posterior-mode search of the worked example with regimefit's default
# options, in a scratch directory so that no earlier output is resumed.
#
#   bench/time_estimation.sh [build-dir] [initialisation-file]
#
# build-dir defaults to build. Without an initialisation file, regimeseed writes the worked
# example's from examples/us_macro_prepared.txt and examples/us_macro_states.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
need() { [ -x "$build/bin/$1" ] || { echo "no $build/bin/$1: build first" >&2; exit 1; }; }
need regimefit

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ $# -ge 2 ]; then
  init=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  cp "$init" "$scratch/init_timing.dat"
  cd "$scratch"
else
  cd "$scratch"
  need regimeseed
  init="$root/examples/us_macro_prepared.txt + us_macro_states.txt"
  "$build/bin/regimeseed" "$root/examples/us_macro_prepared.txt" "$root/examples/us_macro_states.txt" timing \
    > regimeseed.log
fi

start=$(date +%s.%N)
"$build/bin/regimefit" -ft timing > regimefit.log
end=$(date +%s.%N)
echo "model: $init"
grep -E '^(Elapsed time|Likelihood Value|Posterior Value):' est_final_timing.dat
echo "records written: $(grep -c '^//=== Iteration' est_intermediate_timing.dat)"
echo "minimiser iterations: $(grep -c 'New value of the obj. func.' regimefit.log)"
echo "wall time of the whole run: $(echo "$end - $start" | bc) seconds"
