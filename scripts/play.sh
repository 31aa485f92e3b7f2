#!/usr/bin/env bash
# Plays the sample production in demo/: installs what is missing, builds the
# player, and plays it in a 1280 x 720 window where there is a display.
# Without a display it renders the production as an MP4 video with its music
# (lumo render --video), shows the progress and says where the video is.
#
#   bash scripts/play.sh            window where possible, a quick video otherwise
#   bash scripts/play.sh --video    always the quick video
#   bash scripts/play.sh --full     full screen; without a display the video at
#                                   1920 x 1080 and 60 frames a second (hours)
#   bash scripts/play.sh --preview  a quick look without a display: four frames
#                                   a beat at a quarter of the video size
set -euo pipefail
case "${1:-}" in
  ''|--video|--full|--preview|--window) ;;
  -h|--help) sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
  *) echo "usage: bash scripts/play.sh [--video | --full | --preview] (--help says more)" >&2; exit 64 ;;
esac
[ $# -le 1 ] || { echo "usage: bash scripts/play.sh [--video | --full | --preview] (one at most)" >&2; exit 64; }
cd "$(dirname "$0")/.."
# The quick video: small enough to be ready in minutes on two cores.
QUICK_SIZE=320x180
QUICK_FPS=15
root=$PWD
bash scripts/install-deps.sh play
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF >/dev/null
cmake --build build-play -j"$(nproc)" --target lumo-player --target lumo

# The player reads its documents, music and stub library from the current
# folder: give it one where they all sit together.
stage() {
  mkdir -p "$1/engine"
  for f in demo.lumo loading.lumo demo.mp3; do ln -sfn "$root/demo/$f" "$1/$f"; done
  ln -sfn "$root/engine/main" "$1/engine/main"
}

has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
mode=${1:-}
if [ -z "$mode" ] && has_display; then
  mode=--window
fi
if [ "$mode" = --full ] && ! has_display; then
  mode=--full-video
fi
case "$mode" in
  --window|--full)
    stage build-play/run
    cd build-play/run
    [ "$mode" = --full ] && exec "$root/build-play/lumo-player"
    exec "$root/build-play/lumo-player" --window
    ;;
  --preview)
    preview=build-play/preview
    rm -rf "$preview"
    stage "$preview"
    echo "Rendering a preview, four frames a beat at 480 x 270, into $root/$preview/"
    (cd "$preview" && "$root/build-play/lumo" render --size 480x270 --step 0.25 --out . demo.lumo)
    echo "Done: the frames are $root/$preview/frame-TTTT.TTT.jpeg, named by beat."
    exit 0
    ;;
esac

# No display: the production as a video with its music. The quick one is
# small enough that Mesa's software renderer makes it in minutes; --full is
# the player's video size and rate, about a frame a second here (hours).
if [ "$mode" = --full-video ]; then
  size=1920x1080 fps=60 video=build-play/demo-1920x1080.mp4
else
  size=$QUICK_SIZE fps=$QUICK_FPS video=build-play/demo.mp4
fi
stage build-play/video
echo "No display: rendering the production as a video with its music, $size at $fps frames a second,"
echo "into $root/$video (Ctrl-C stops and keeps the video up to there)."
started=$SECONDS
status=0
(cd build-play/video && "$root/build-play/lumo" render --size "$size" --fps "$fps" --video "$root/$video" \
  demo.lumo) || status=$?
elapsed=$((SECONDS - started))
if [ $status -ne 0 ] && [ $status -ne 130 ] && [ $status -ne 143 ]; then
  echo "lumo render stopped with status $status."
  exit $status
fi
[ $status -eq 0 ] || echo "Stopped: the video holds the frames rendered so far."
printf 'Done in %dm%02ds: the video is %s\n' $((elapsed / 60)) $((elapsed % 60)) "$root/$video"
exit $status
