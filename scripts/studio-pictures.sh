#!/usr/bin/env bash
# Takes the pictures of docs/studio.md: `lumo studio` on a copy of the sample
# production in its own X server (Xvfb, 1280 x 720), paused at beat 20 with
# the Float Spline "bob" selected, its screen dumped with xwd and written as
# PNG with ImageMagick: docs/images/studio-panels.png (the whole window) and
# docs/images/studio-inspector.png (the Inspector and the Curve).
#
#   bash scripts/studio-pictures.sh [BUILD]     BUILD: the build folder (build)
#
# It waits on what the studio's --events file reports, not on the clock.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
xvfb=""
studio=""
cleanup() {
  [ -n "$studio" ] && kill "$studio" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cp demo/demo.lumo demo/loading.lumo demo/demo.mp3 "$work/"
ln -s "$PWD/engine" "$work/engine"
: > "$work/control"

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

# Waits until the events file has COUNT lines matching PATTERN.
wait_for() {
  local pattern=$1 count=${2:-1}
  local seen
  while seen=$(grep -c -- "$pattern" "$work/events" 2>/dev/null) || true; [ "${seen:-0}" -lt "$count" ]; do
    kill -0 "$studio" 2>/dev/null || { echo "studio-pictures: lumo studio ended" >&2; exit 1; }
    sleep 0.1
  done
}

SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$build/lumo" studio --window --from 20 \
  --events "$work/events" --control "$work/control" "$work" >"$work/log" 2>&1 &
studio=$!
wait_for '"event":"frame"'
printf '%s\n' '{"cmd":"pause"}' '{"cmd":"seek","beat":20}' '{"cmd":"select","node":14}' >>"$work/control"
wait_for '"event":"select"'
# A few frames more: the panels laid out with the selection, drawn and shown.
frames=$(grep -c '"event":"frame"' "$work/events")
wait_for '"event":"frame"' $((frames + 4))

mkdir -p docs/images
xwd -root -silent >"$work/screen.xwd"
convert "xwd:$work/screen.xwd" -crop 1280x720+0+0 +repage docs/images/studio-panels.png
convert "xwd:$work/screen.xwd" -crop 340x570+940+0 +repage docs/images/studio-inspector.png
echo "docs/images/studio-panels.png docs/images/studio-inspector.png"
