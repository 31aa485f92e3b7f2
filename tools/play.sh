#!/usr/bin/env bash
# Plays the sample production in demo/: installs what is missing, builds the
# player, and plays it in a 1280 x 720 window where there is a display.
# Without a display it renders the production offline (video mode) to
# numbered JPEG frames, shows the progress and says where the frames are.
#
#   bash tools/play.sh            window where possible, frames otherwise
#   bash tools/play.sh --video    always render frames
#   bash tools/play.sh --full     full screen
#   bash tools/play.sh --preview  a quick look without a display: four frames
#                                 a beat at a quarter of the video size
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/install-deps.sh
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DLUMO_BUILD_TESTS=OFF -DLUMO_BUILD_BENCH=OFF >/dev/null
targets=(--target lumo-player)
[ "${1:-}" = --preview ] && targets+=(--target lumo)
cmake --build build-play -j"$(nproc)" "${targets[@]}"

# The player reads its documents, music and stub library from the current
# folder: give it one where they all sit together.
stage() {
  mkdir -p "$1/engine"
  for f in demo.lumo loading.lumo demo.mp3; do ln -sfn "$root/demo/$f" "$1/$f"; done
  ln -sfn "$root/engine/main" "$1/engine/main"
}

mode=${1:-}
if [ -z "$mode" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  mode=--window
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

frames=build-play/frames
rm -rf "$frames"
stage "$frames"
beats=$(python3 -c "import json,sys; d=json.load(open('demo/demo.lumo')); \
c=[e for e in d['nodes'] if e['node']=='Clip']; \
print(max(e['slots']['Start time']['default']+e['slots']['Clip Length']['default'] for e in c))")
total=$(python3 -c "print(int($beats*60)+1)")
echo "No display: rendering the production offline, $total frames of 1920 x 1080, into $root/$frames/"
echo "(Mesa's software renderer draws about one such frame a second on two cores: the whole production"
echo " takes hours. Ctrl-C stops; the frames so far stay.)"
(cd "$frames" && exec "$root/build-play/lumo-player" --video 2> "$root/$frames/player.log") &
player=$!
trap 'kill $player 2>/dev/null; exit 130' INT TERM
started=$SECONDS
while kill -0 $player 2>/dev/null; do
  done_frames=$(find "$frames" -maxdepth 1 -name 'videodump-*.jpeg' | wc -l)
  elapsed=$((SECONDS - started))
  if [ "$done_frames" -gt 0 ] && [ "$elapsed" -gt 0 ]; then
    left=$(( (total - done_frames) * elapsed / done_frames ))
    printf '\r  %d / %d frames, %.2f frames/s, about %dh%02dm left ' "$done_frames" "$total" \
      "$(python3 -c "print($done_frames / $elapsed)")" $((left / 3600)) $((left % 3600 / 60))
  else
    printf '\r  %d / %d frames' "$done_frames" "$total"
  fi
  sleep 2
done
wait $player && status=0 || status=$?
done_frames=$(find "$frames" -maxdepth 1 -name 'videodump-*.jpeg' | wc -l)
printf '\r  %d / %d frames\n' "$done_frames" "$total"
if [ $status -ne 0 ]; then
  echo "The player stopped with status $status; its log is $root/$frames/player.log"
  exit $status
fi
echo "Done: the frames are $root/$frames/videodump-%08d.jpeg (60 per beat)."
echo "To make a video with the music:"
echo "  ffmpeg -framerate $(python3 -c "print(60*135/60)") -i $frames/videodump-%08d.jpeg -i demo/demo.mp3 -shortest demo.mp4"
