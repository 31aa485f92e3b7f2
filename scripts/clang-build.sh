#!/usr/bin/env bash
# Configures and builds the clang 14 tree, build-clang/: warnings as errors,
# AddressSanitizer and UndefinedBehaviorSanitizer, and every library
# instrumented for libFuzzer's coverage, at -O1 with line tables. One tree
# serves three checks: that clang accepts the code, the test suite under the
# sanitizers, and the fuzz targets (scripts/fuzz.sh).
#
#   bash scripts/clang-build.sh [TARGET...]    every target, or those named
set -euo pipefail
cd "$(dirname "$0")/.."
flags="-O1 -gline-tables-only"
cmake -S . -B build-clang $(bash scripts/generator.sh build-clang) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="$flags" -DCMAKE_CXX_FLAGS_DEBUG="$flags" \
  -DLUMO_WERROR=ON -DLUMO_SANITIZE=ON -DLUMO_FUZZ=ON -DLUMO_BUILD_BENCH=OFF \
  -DLUMO_UNITY_BUILD=ON >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build-clang -j"$(nproc)" "${targets[@]}"
