#!/usr/bin/env bash
# Runs the worked example: regimeseed writes the initialisation file from the prepared input
# file and the flat state file, then regimefit estimates the model from it.
#
#   bash examples/run_example.sh BUILD_DIR [regimefit options ...]
#
# Everything is written to BUILD_DIR/example-run; options after BUILD_DIR go to regimefit
# (for example -cb 1e-3 -ce 1e-4 for a shorter schedule).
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
rm -f "init_$tag.dat" "est_final_$tag.dat" "est_intermediate_$tag.dat" "est_gbminwel_$tag.dat"

"$bin/regimeseed" "$examples/us_macro_prepared.txt" "$examples/us_macro_states.txt" "$tag"
test -s "init_$tag.dat"

"$bin/regimefit" -ft "$tag" "$@"
test -s "est_final_$tag.dat"
echo "Initialisation file: $out/init_$tag.dat"
echo "Estimates:           $out/est_final_$tag.dat"
