#!/usr/bin/env bash
# Builds and checks everything, as .ci/run does on a clean clone:
#   - the layering check;
#   - the normal build (GCC, warnings as errors) and every test in it;
#   - the clang tree (scripts/clang-build.sh: clang 14, warnings as errors,
#     AddressSanitizer + UndefinedBehaviorSanitizer, fuzzing coverage),
#     built at the lowest priority while the normal build's tests run, and
#     every test in it;
#   - each fuzz target for FUZZ_SECONDS (default 20), as many at once as
#     there are cores, beside the sanitizer tests (scripts/fuzz.sh).
# It prints how long each step took. ccache keeps the compiled objects, so a
# second run compiles only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${FUZZ_SECONDS:-20}
jobs=$(nproc)
# The suites spend most of their time waiting on the programs they drive (a
# player in real time, Slurm, ffmpeg): twice as many tests as cores keep
# the processor busy. Every test is written to pass on a busy machine.
test_jobs=$((2 * jobs))
started=$SECONDS
steps=()
step() {
  local now=$SECONDS
  steps+=("$(printf '%-44s %3dm%02ds' "$1" $(((now - mark) / 60)) $(((now - mark) % 60)))")
  mark=$now
}
breakdown() {
  echo "test.sh: $(((SECONDS - started) / 60))m$(((SECONDS - started) % 60))s in all"
  printf '  %s\n' "${steps[@]}"
}
trap breakdown EXIT
mark=$SECONDS

# What the normal build needs first; the rest of the develop set (the tests'
# tools, clang, Slurm, the X server) is fetched and unpacked while it
# compiles, and waited for before anything needs it.
bash scripts/install-deps.sh build
step "packages the build needs"
mkdir -p build
install_log=$PWD/build/install-deps.log
bash scripts/install-deps.sh >"$install_log" 2>&1 &
installing=$!
# Includes run down the layers only (also a ctest test, for developers).
python3 scripts/check-layers.py
# Optimised as released, with line tables (what a crash's trace needs) rather
# than full debug information, which would make the build a third longer.
# Each target's sources compiled in batches (LUMO_UNITY_BUILD), with Ninja.
cmake -S . -B build $(bash scripts/generator.sh build) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DLUMO_WERROR=ON -DLUMO_UNITY_BUILD=ON >/dev/null
cmake --build build -j"$jobs"
step "normal build (the other packages installing)"
if ! wait $installing; then
  cat "$install_log" >&2
  echo "installing the develop set failed (scripts/install-deps.sh)" >&2
  exit 1
fi
step "the other packages, what was left to install"

# Much of the suite's time is spent waiting (on a player's events, on Slurm,
# on ffmpeg): the clang tree is built meanwhile, at the lowest priority, so
# that the tests keep the machine first. Tests are written to pass on a busy
# machine; this is one.
mkdir -p build-clang
clang_log=$PWD/build-clang/build.log
setsid nice -n 19 bash scripts/clang-build.sh >"$clang_log" 2>&1 &
clang_build=$!
trap 'kill -- -$clang_build 2>/dev/null || true; breakdown' EXIT
(cd build && ctest --output-on-failure -j"$test_jobs")
step "normal build's tests (clang tree building)"
if ! wait $clang_build; then
  tail -n 50 "$clang_log" >&2
  echo "the clang build failed (all of it: $clang_log)" >&2
  exit 1
fi
trap breakdown EXIT
step "clang tree, what was left to build"

# The fuzz targets (built with the tree) run beside the sanitizer tests, at
# the lowest priority, for the same reason: each for FUZZ_SECONDS, as many at
# once as there are cores. Starved of the processor now and then, an input
# is a hang after 10 s rather than 1 s.
mkdir -p build-clang/fuzz
fuzz_log=$PWD/build-clang/fuzz/run.log
FUZZ_TIMEOUT=10 setsid nice -n 19 bash scripts/fuzz.sh "$fuzz_seconds" >"$fuzz_log" 2>&1 &
fuzzing=$!
trap 'kill -- -$fuzzing 2>/dev/null || true; breakdown' EXIT

# The leak checker can crash in its own tracer at the exit of a process
# whose threads used dynamic TLS (Mesa's llvmpipe threads do): "Tracer caught
# signal 11", a fatal error that fails a passing test. Leaving
# __tls_get_addr alone avoids that path; leaks are still checked. Leaks
# inside system libraries we cannot free (D-Bus behind SDL's X11 driver;
# Graphviz and the font libraries behind lumo graph) are listed in
# tests/lsan-suppressions.txt.
# Freed memory is held back from reuse (to catch a use after it is freed) up
# to 16 MB rather than 256: the OpenGL driver's compiler churns through far
# more than that, and with the default each process faults in fresh pages
# for all of it: a quarter of the processor time of a short render.
suppressions="$PWD/tests/lsan-suppressions.txt"
(cd build-clang && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0:quarantine_size_mb=16 LSAN_OPTIONS=suppressions="$suppressions" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$test_jobs")
step "sanitizer tests (fuzzing beside them)"
fuzzed=0
wait $fuzzing || fuzzed=$?
trap breakdown EXIT
cat "$fuzz_log"
[ $fuzzed -eq 0 ] || exit 1
step "fuzzing, what was left of it"
