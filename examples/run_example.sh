#!/usr/bin/env bash
# Runs the worked example: regimeseed writes the initialisation file from the prepared input
# file and the flat state file, regimefit finds the posterior mode from it, and a second
# regimefit run climbs from that mode to the maximum-likelihood estimate.
#
#   bash examples/run_example.sh BUILD_DIR [regimefit options ...]
#
# Everything is written to BUILD_DIR/example-run; options after BUILD_DIR go to both regimefit
# runs (for example -cb 1e-3 -ce 1e-4 for a shorter schedule). Fails unless the
# maximum-likelihood run ends with a higher likelihood than the posterior mode's.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "Usage: bash $0 BUILD_DIR [regimefit options ...]" >&2
  exit 2
fi
examples=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
bin="$build/bin"
out="$build/example-run"
tag=us_macro

mkdir -p "$out"
cd "$out"
# A final or intermediate file of an earlier run would be taken as the starting point.
for t in "$tag" "${tag}_mle"; do
  rm -f "init_$t.dat" "est_final_$t.dat" "est_intermediate_$t.dat" "est_gbminwel_$t.dat"
done

"$bin/regimeseed" "$examples/us_macro_prepared.txt" "$examples/us_macro_states.txt" "$tag"
test -s "init_$tag.dat"

"$bin/regimefit" -ft "$tag" "$@"
test -s "est_final_$tag.dat"

# From regimeseed's start every state is the same and the likelihood cannot tell them apart,
# so the maximum-likelihood search starts from the posterior mode (read from est_final_$tag.dat).
"$bin/regimefit" -ft "$tag" -fo "${tag}_mle" -MLE "$@"
test -s "est_final_${tag}_mle.dat"

likelihood() { sed -n 's/^Likelihood Value: //p' "$1"; }
mode=$(likelihood "est_final_$tag.dat")
mle=$(likelihood "est_final_${tag}_mle.dat")
echo "Initialisation file:      $out/init_$tag.dat"
echo "Posterior mode:           $out/est_final_$tag.dat (log likelihood $mode)"
echo "Maximum likelihood:       $out/est_final_${tag}_mle.dat (log likelihood $mle)"
number='^-?[0-9]+([.][0-9]*)?(e[-+][0-9]+)?$'
if ! awk -v mode="$mode" -v mle="$mle" -v number="$number" \
    'BEGIN { exit !(mode ~ number && mle ~ number && mle + 0 > mode + 0) }'; then
  echo "run_example.sh: the maximum-likelihood run did not raise the likelihood ($mle, mode $mode)" >&2
  exit 1
fi
