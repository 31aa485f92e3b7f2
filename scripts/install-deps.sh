#!/usr/bin/env bash
# Installs every package the build, the tests, the benchmarks and the player
# need on Debian 12. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3 ccache
  rapidjson-dev libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-mixer-dev libglew-dev libturbojpeg0-dev libegl-dev libgl-dev
  libgl1-mesa-dri libegl-mesa0 glslang-tools
  sox lame libjpeg-turbo-progs
  python3-jsonschema
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  slurmctld slurmd slurm-client munge
  libx11-dev xvfb xdotool x11-apps
  clang-14 libclang-rt-14-dev
  libgraphviz-dev dpkg-dev
  stress-ng
)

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
