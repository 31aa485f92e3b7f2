#!/usr/bin/env bash
# Measures what the farm's scaling model (model.py) is built from, on the
# sample production at 1920 x 1080 and 60 frames a second, on this machine:
#   - a task's start-up (the engine, the document, the first frame's
#     preparation): a 1-frame render at 64 x 36, where drawing costs nothing
#     beside it, in each of the four parts;
#   - the time of a 1920 x 1080 frame in each part: a 1-frame render in the
#     middle of the part, less that start-up;
#   - the time of a preroll frame (rendered unseen): the same render after
#     one unseen frame, in the feedback part;
#   - the probe that `submit.sh --split cost` runs for 16 chunks (64 frames
#     at 960 x 540, `lumo render --every M --profile`): its wall and CPU
#     time, and from its trace what a probe frame of each part costs (the
#     CPU time less a start-up, shared out by the frames' spans);
#   - the farm on the local cluster, 1 chunk and then 2 chunks, at a
#     twentieth of a frame a second (4 frames, at 0, 20, 40 and 60 s, in
#     three of the parts) without preroll: submit.sh's time, the wall time to the
#     joined video, the tasks' and the join's times from the controller.
# Each lumo run's wall time and CPU time (user + system, *_cpu) are
# measured; on a machine that other work loads, the CPU time is the steadier
# figure. A 1920 x 1080 frame takes seconds of CPU time, so this takes 20 to
# 40 minutes on a loaded machine. Prints "name value" lines (seconds) and
# the load average before and after; feed them to model.py.
#
#   farm/measure.sh [LUMO] > figures.txt
#
# LUMO defaults to build/lumo; the local cluster is started in its own
# folder and stopped at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lumo=$(readlink -f "${1:-$root/build/lumo}")
[ -x "$lumo" ] || { echo "measure.sh: no lumo at $lumo (build it, or name it)" >&2; exit 1; }
work=$(mktemp -d /tmp/lumo-measure.XXXXXX)
export LUMO_CLUSTER_DIR=$work/cluster LUMO_CLUSTER_PORT=${LUMO_CLUSTER_PORT:-16917}
export SLURM_CONF=$LUMO_CLUSTER_DIR/slurm.conf LUMO=$lumo LUMO_FARM_POLL=1
cleanup() {
  bash "$root/farm/local-cluster.sh" stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$root"
doc=demo/demo.lumo

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

echo "load_before $(load)"
# run NAME ARGS...: lumo render ARGS; sets NAME (wall seconds) and NAME_cpu.
small=0 small_cpu=0 big=0 big_cpu=0 preroll=0 preroll_cpu=0
TIMEFORMAT='%R %U %S'
# run NAME ARGS...: lumo render ARGS; sets NAME (wall seconds) and NAME_cpu.
run() {
  local name=$1 wall user system
  shift
  { time "$lumo" render --fps 60 "$@" "$doc" >/dev/null 2>"$work/err"; } 2>"$work/time" ||
    { cat "$work/err" >&2; exit 1; }
  read -r wall user system <"$work/time"
  printf -v "$name" '%s' "$wall"
  printf -v "${name}_cpu" '%s' "$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')"
}
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a - b }'; }
for place in $(python3 farm/parts.py); do
  part=${place%%:*} first=${place##*:}
  run small --size 64x36 --frames "$first-$first" --preroll 0 --video "$work/a.mp4"
  run big --frames "$first-$first" --preroll 0 --video "$work/b.mp4"
  echo "startup_$part $small"
  echo "startup_${part}_cpu $small_cpu"
  echo "frame_$part $(minus "$big" "$small")"
  echo "frame_${part}_cpu $(minus "$big_cpu" "$small_cpu")"
  if [ "$part" = feedback ]; then
    run preroll --frames "$first-$first" --preroll 1 --video "$work/c.mp4"
    echo "preroll_frame_$part $(minus "$preroll" "$big")"
    echo "preroll_frame_${part}_cpu $(minus "$preroll_cpu" "$big_cpu")"
  fi
done
echo "load_parts $(load)"

# The number of frames, from lumo's JSON summary.
count_frames() { "$lumo" render --count --fps "$1" --format json "$doc" 2>/dev/null | python3 farm/ranges.py get - frames; }
frames=$(count_frames 60)
run probe --size 960x540 --every $((frames / 64)) --profile "$work/probe.json"
echo "probe_16 $probe"
echo "probe_16_cpu $probe_cpu"
python3 - "$work/probe.json" "$frames" "$probe_cpu" "$small_cpu" <<'PYTHON'
import sys
sys.path.insert(0, "farm")
from parts import part_ranges
from ranges import read_trace
trace, frames, cpu, startup = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
spans = {}
for e in read_trace(trace):
    if e.get("ph") == "X" and e.get("cat") == "frame" and e.get("tid") == 1:
        spans[int(e["name"].split()[-1])] = e["dur"] / 1e6
total = sum(spans.values())
for part, start, end in part_ranges(frames):
    mine = [d for n, d in spans.items() if start <= n < end]
    print("probe_frame_%s %.3f" % (part, sum(mine) / len(mine)))
    print("probe_frame_%s_cpu %.3f" % (part, (cpu - startup) * sum(mine) / total / len(mine)))
PYTHON

bash farm/local-cluster.sh start >/dev/null
for chunks in 1 2; do
  out=$work/farm-$chunks.mp4
  t0=$(now)
  bash farm/submit.sh "$doc" "$out" --chunks "$chunks" --split frames --fps 0.05 --preroll 0 >"$work/submit.out"
  t1=$(now)
  # The jobs' ids, as submit.sh records them.
  join=$(awk '$1 == "join" { print $2 }' "$out.segments/jobs")
  array=$(awk '$1 == "array" { print $2 }' "$out.segments/jobs")
  # The wait of --wait, without submitting again.
  while [ -n "$(squeue -h -j "$join" -o %i 2>/dev/null)" ]; do sleep 0.5; done
  t2=$(now)
  [ -f "$out" ] || { echo "measure.sh: the farm made no $out" >&2; exit 1; }
  echo "submit_$chunks $(elapsed "$t0" "$t1")"
  echo "wall_$chunks $(elapsed "$t0" "$t2")"
  # Each task's start and end (seconds) from the controller.
  squeue -h -t all -j "$array,$join" -o '%i %S %e' | while read -r id start end; do
    echo "job_${chunks}_$id $(($(date -d "$end" +%s) - $(date -d "$start" +%s)))"
  done
done
echo "frames_farm $(count_frames 0.05)"
echo "frames_fps60 $(count_frames 60)"
echo "load_after $(load)"
