#!/usr/bin/env bash
# Prints the CMake generator option for a build folder: Ninja for a new one
# where Ninja is installed, nothing for a folder already configured (CMake
# refuses to change the generator of a folder).
#
#   cmake -S . -B build $(bash scripts/generator.sh build) ...
set -euo pipefail
[ -f "$1/CMakeCache.txt" ] && exit 0
command -v ninja >/dev/null && echo "-G Ninja"
exit 0
