#!/usr/bin/env bash
# Builds and runs the whole test suite: a normal build against Debian's reference BLAS and
# LAPACK, the same under the address and undefined-behaviour sanitizers, and, when OpenBLAS
# (libopenblas-dev) is installed, a build linked to OpenBLAS. JOBS sets the number of parallel
# build and test jobs (default: every core).
#
#   [JOBS=N] bash tests/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "tests/run.sh: JOBS must be a positive whole number, not '$jobs'" >&2
  exit 1
fi
multiarch=$(gcc -print-multiarch)

# Installing OpenBLAS switches the system's libblas.so.3 and liblapack.so.3 over to it, so the
# reference builds link the generic names and load the reference libraries ahead of whatever
# the alternatives select.
reference_path=/usr/lib/$multiarch/blas:/usr/lib/$multiarch/lapack
for lib in /usr/lib/"$multiarch"/blas/libblas.so.3 /usr/lib/"$multiarch"/lapack/liblapack.so.3; do
  if [ ! -e "$lib" ]; then
    echo "tests/run.sh: $lib not found: install libblas-dev and liblapack-dev" >&2
    exit 1
  fi
done

# Fails unless program, run under the current environment, loads exactly the libraries named
# by the patterns (one per line of ldd's output, matched against "name => path").
expect_libraries() {
  local program=$1
  shift
  local loaded
  loaded=$(ldd "$program" | grep -E 'lib(open)?blas|liblapack' || true)
  local n_loaded n_expected=$#
  n_loaded=$(printf '%s\n' "$loaded" | grep -c . || true)
  for pattern in "$@"; do
    if ! printf '%s\n' "$loaded" | grep -qE "$pattern"; then
      printf 'tests/run.sh: %s does not load %s; it loads:\n%s\n' "$program" "$pattern" "$loaded" >&2
      exit 1
    fi
  done
  if [ "$n_loaded" -ne "$n_expected" ]; then
    printf 'tests/run.sh: %s loads other BLAS or LAPACK libraries:\n%s\n' "$program" "$loaded" >&2
    exit 1
  fi
}

reference_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLA_VENDOR=Generic "$@"
  cmake --build "$dir" -j"$jobs"
  (
    export LD_LIBRARY_PATH=$reference_path${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
    expect_libraries "$dir/bin/regimefit" \
      "libblas\.so\.3 => /usr/lib/$multiarch/blas/" "liblapack\.so\.3 => /usr/lib/$multiarch/lapack/"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
  )
}

reference_build build
reference_build build-sanitize -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF

if dpkg-query -W -f='${Status}' libopenblas-dev 2>/dev/null | grep -q "install ok installed"; then
  cmake -S . -B build-openblas -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLA_VENDOR=OpenBLAS -DBUILD_BENCHMARKS=OFF
  cmake --build build-openblas -j"$jobs"
  expect_libraries build-openblas/bin/regimefit "libopenblas\.so\.0 => "
  OPENBLAS_NUM_THREADS=1 ctest --test-dir build-openblas --output-on-failure -j"$jobs"
else
  echo "tests/run.sh: libopenblas-dev is not installed: the OpenBLAS build is skipped"
fi
