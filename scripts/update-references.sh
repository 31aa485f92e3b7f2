#!/usr/bin/env bash
# Renders the sample production's reference images (tests/data/reference/)
# anew from demo/demo.lumo, for when a change to the production is meant to
# change what is on screen: installs what is missing, builds the tests in
# build/ (or the build folder given) and runs the reference test with
# LUMO_UPDATE_REFERENCES=1. Look at the new images, then commit them.
#
#   bash scripts/update-references.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/install-deps.sh
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_WERROR=ON
fi
cmake --build "$build" -j"$(nproc)" --target lumo_tests
(cd "$build" && LUMO_UPDATE_REFERENCES=1 ctest -R SampleProductionReference -j"$(nproc)" --output-on-failure)
echo "New references (look at them before committing):"
git status --short tests/data/reference
ls -1 "$PWD"/tests/data/reference/*.jpeg
