#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz/ in the clang tree, build-clang/
# (scripts/clang-build.sh: libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), then runs each target for SECONDS (default 60)
# from its seed corpus, with the format's dictionary, as many at once as
# there are cores.
#
#   bash scripts/fuzz.sh [SECONDS]
#
# A crash, a sanitizer report, a leak, an input that takes more than a
# second (a hang) or more than 2 GiB of memory is a finding: the script
# names the target and the input (kept in build-clang/fuzz/findings/TARGET/)
# and exits 1 once every target has run. Keep a fixed finding's input in
# tests/fuzz/regressions/TARGET/, where the test suite replays it. What a run
# learns (new inputs) stays in build-clang/fuzz/corpus/TARGET/, so a later
# run goes on from there; the seeds in the source tree are not changed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
case "$seconds" in
  ''|*[!0-9]*|0) echo "usage: scripts/fuzz.sh [SECONDS] (a whole number above 0)" >&2; exit 64 ;;
esac
bash scripts/install-deps.sh

build=build-clang
targets=()
for source in tests/fuzz/*Fuzz.cpp; do
  name=$(basename "$source" Fuzz.cpp)
  targets+=("$(echo "$name" | tr '[:upper:]' '[:lower:]')")
done
echo "building ${targets[*]/#/fuzz_} in $build"
mkdir -p "$build/fuzz"
if ! bash scripts/clang-build.sh "${targets[@]/#/fuzz_}" >"$build/fuzz/build.log" 2>&1; then
  cat "$build/fuzz/build.log" >&2
  exit 1
fi

dictionary() {
  case "$1" in
    loader) echo tests/fuzz/document.dict ;;
    stub|builder) echo tests/fuzz/stub.dict ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target's run; its exit status lands in its .status file.
fuzz() {
  local target=$1
  local corpus="$build/fuzz/corpus/$target" findings="$build/fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  local options=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=1
                 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/")
  local dict
  dict=$(dictionary "$target")
  [ -z "$dict" ] || options+=(-dict="$dict")
  local status=0
  "$build/fuzz_$target" "${options[@]}" "$corpus" "tests/fuzz/corpus/$target" >"$build/fuzz/$target.log" 2>&1 ||
    status=$?
  echo "$status" >"$build/fuzz/$target.status"
}

jobs=$(nproc)
echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
for target in "${targets[@]}"; do
  rm -f "$build/fuzz/$target.status"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log="$build/fuzz/$target.log"
  if [ "$(cat "$build/fuzz/$target.status" 2>/dev/null)" = 0 ]; then
    grep -E "^stat::number_of_executed_units|^Done [0-9]+ runs" "$log" | sed "s/^/  $target: /" || true
  else
    failed+=("$target")
    echo "FINDING in $target:" >&2
    grep -E "^==[0-9]+==|^SUMMARY|runtime error|Test unit written|ERROR: libFuzzer" "$log" | head -20 | sed 's/^/  /' >&2
    echo "  (full report: $log)" >&2
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds}s each, nothing found"
