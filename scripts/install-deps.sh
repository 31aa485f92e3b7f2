#!/usr/bin/env bash
# Installs the Debian 12 packages Lumo needs, only those that are missing.
#
#   bash scripts/install-deps.sh           the develop set: building, the tests,
#                                          the sanitizer and clang builds,
#                                          fuzzing, the farm, the benchmarks
#   bash scripts/install-deps.sh play      the play set: what building and
#                                          playing lumo-player and lumo needs
#   bash scripts/install-deps.sh build     the build set: what the normal build
#                                          of everything needs (the play set,
#                                          the test and benchmark libraries,
#                                          Ninja and the compiler cache), so
#                                          that the rest of the develop set can
#                                          be installed while it compiles
#
# Safe to run again.
set -euo pipefail

# Building lumo-player and lumo, and running them (software OpenGL included;
# Dear ImGui for the studio's panels, built with the back-end sources it ships).
play=(
  cmake g++ make pkg-config
  rapidjson-dev
  libsdl2-dev libsdl2-mixer-dev libmpg123-dev libglew-dev libturbojpeg0-dev libegl-dev libgl-dev libx11-dev
  libgl1-mesa-dri libegl-mesa0
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libgraphviz-dev
  libimgui-dev
)
# Besides, for building the tests and benchmarks with GCC.
build=(
  "${play[@]}"
  python3 ccache ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
)
# Besides: the tests' tools (music, images, video probing, an X server and
# its screen dumped to PNG, a Slurm cluster), clang for the warning,
# sanitizer and fuzz build, the package test and the load for busy-machine
# runs.
develop=(
  "${build[@]}"
  glslang-tools
  sox lame libjpeg-turbo-progs python3-jsonschema ffmpeg
  slurmctld slurmd slurm-client munge
  xvfb xdotool x11-apps imagemagick
  clang-14 libclang-rt-14-dev
  dpkg-dev
  stress-ng
)

case "${1:-develop}" in
  develop) packages=("${develop[@]}") ;;
  build) packages=("${build[@]}") ;;
  play) packages=("${play[@]}") ;;
  *) echo "usage: bash scripts/install-deps.sh [develop | build | play]" >&2; exit 64 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
