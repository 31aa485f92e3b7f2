#!/usr/bin/env bash
# Builds the engine, the tools and the tests twice (a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build) and runs every test,
# builds them once more with clang (warnings as errors, a few tests), then
# fuzzes each fuzz target for a minute (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Includes run down the layers only (also a ctest test, for developers).
python3 scripts/check-layers.py
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_WERROR=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

# The same code builds warning-free with clang (the fuzz build below uses it
# too): built only, with the tests, and checked with the tests of the logger
# and the events, the two places where the compilers differ most in what
# they accept (threads, templates); the full runs are the GCC builds'.
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DCMAKE_BUILD_TYPE=Debug \
  -DLUMO_WERROR=ON -DLUMO_BUILD_BENCH=OFF
cmake --build build-clang -j"$jobs"
(cd build-clang && ctest --output-on-failure -j"$jobs" -R '^(LoggerTest|EventTest|EngineEventsTest)\.')

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=ON -DLUMO_WERROR=ON -DLUMO_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
# The leak checker of Debian's sanitizer runtime can crash in its own tracer at
# the exit of a process whose threads used dynamic TLS (Mesa's llvmpipe threads
# do): "Tracer caught signal 11", a fatal error that fails a passing test.
# Leaving __tls_get_addr alone avoids that path; leaks are still checked.
# Leaks inside system libraries we cannot free (D-Bus behind SDL's X11
# driver; Graphviz and the font libraries behind lumo graph) are listed in
# tests/lsan-suppressions.txt.
suppressions="$PWD/tests/lsan-suppressions.txt"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS=suppressions="$suppressions" \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j"$jobs")

# Coverage-guided fuzzing of the loader, the stub reader, the shader builder,
# base64 and the payload readers: 60 s a target, fails on any finding.
bash scripts/fuzz.sh 60
