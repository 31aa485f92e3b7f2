#!/usr/bin/env bash
# Renders a production on a Slurm cluster: one job array whose task i of N
# renders the i-th range of the frames as a video segment, and one job that
# waits for the whole array and joins the segments with the music.
#
#   farm/submit.sh FILE OUT.mp4 --chunks N [--split cost|frames] [--costs PROFILE.json]
#                        [--fps F] [--size WxH] [--preroll auto|K] [--crf C]
#                        [--music FILE] [--stubs DIR] [--partition P] [--account A] [--time LIMIT]
#                        [--only-chunk K] [--wait]
#
# The ranges are cut by cost (the default): a probe renders every M-th frame
# (at most 960 pixels wide, with `lumo render --every M --profile`) and each
# frame is taken to cost what the sampled frame before it cost, or what a
# profile given with --costs says; the ranges then cost about the same
# each, with the unseen frames that `lumo render --preroll` renders before
# a range's first (as `lumo render --count --preroll` lists them, into
# OUT.mp4.segments/prerolls). `--split frames` gives each range as many
# frames instead. The ranges are written to OUT.mp4.segments/ranges, where
# the tasks read theirs.
#
# The segments go to OUT.mp4.segments/ (seg-0000.mp4 ...; the jobs' logs in
# its logs/), which, like FILE and OUT, must lie on storage that every node
# sees. The lumo it runs is $LUMO when set, otherwise the one on PATH. A
# chunk renders into a name of its own and renames it to its segment only
# when lumo finished every frame of its range, so that re-running it (a
# requeue, a retry) rewrites only its own segment, atomically; the join
# does the same with OUT. `--only-chunk K`, given with the options of the
# submission, resubmits chunk K alone and a join that waits for it.
# `--wait` waits for the join: 0 when OUT is complete, 1 (saying which jobs
# failed and where their logs are) otherwise.
#
# Exit status: 0 submitted (with --wait: OUT complete), 1 failed, 64 usage error.
set -euo pipefail

self=$(readlink -f "${BASH_SOURCE[0]}")
# The cut into ranges and the reader of lumo's JSON summaries, beside this
# script; the jobs run a copy Slurm keeps elsewhere, and find the folder in
# the environment the submission passes on (--export=ALL).
export LUMO_FARM_DIR=${LUMO_FARM_DIR:-$(dirname "$self")}
ranges_py=$LUMO_FARM_DIR/ranges.py
# A value of a JSON summary of lumo's (--format json): json_get FILE KEY...
json_get() { python3 "$ranges_py" get "$@"; }

usage() {
  cat >&2 <<'EOF'
usage: submit.sh FILE OUT.mp4 --chunks N [--split cost|frames] [--costs PROFILE.json]
                 [--fps F] [--size WxH] [--preroll auto|K] [--crf C]
                 [--music FILE] [--stubs DIR] [--partition P] [--account A] [--time LIMIT]
                 [--only-chunk K] [--wait]
  renders FILE on Slurm as N segments (a job array, OUT.mp4.segments/) and joins them
  into OUT.mp4 with the music; the ranges cost about the same each (a probe of the
  frames' costs, or --costs) or have as many frames each (--split frames); defaults:
  --split cost --fps 60 --size 1920x1080 --preroll auto --crf 18, the music demo.mp3
  beside FILE; lumo is $LUMO or the one on PATH
EOF
  exit 64
}

die() {
  echo "submit.sh: $*" >&2
  exit 1
}

usage_error() {
  echo "submit.sh: $*" >&2
  usage
}

# ---------------------------------------------------------------------------
# The job array's task: renders chunk $SLURM_ARRAY_TASK_ID of N into its
# segment, the range on line $SLURM_ARRAY_TASK_ID + 1 of SEGMENTS/ranges.
#   submit.sh _chunk LUMO FILE SEGMENTS FRAMES CHUNKS FPS SIZE PREROLL CRF STUBS
run_chunk() {
  local lumo=$1 file=$2 segments=$3 total=$4 chunks=$5 fps=$6 size=$7 preroll=$8 crf=$9 stubs=${10}
  local index=${SLURM_ARRAY_TASK_ID:?not run as a task of a job array}
  local first last
  read -r first last < <(sed -n "$((index + 1))p" "$segments/ranges") || true
  [[ "$first" =~ ^[0-9]+$ && "$last" =~ ^[0-9]+$ ]] || die "no range for chunk $index in $segments/ranges"
  local segment
  segment=$segments/$(printf 'seg-%04d.mp4' "$index")
  # Unique to this attempt; never the segment's name until it is whole.
  # (Not local: the exit trap removes them.)
  attempt=$segment.attempt-${SLURM_JOB_ID:-$$}
  summary=$attempt.out
  trap 'rm -f "$attempt" "$attempt.partial" "$summary"' EXIT
  # Slurm signals every process of the job on scancel or at the time limit:
  # lumo finishes the frame in hand and stops; the script waits for it.
  trap ':' TERM INT
  echo "chunk $index of $chunks: frames $first-$last of $total on $(hostname) (job ${SLURM_JOB_ID:-?})"
  local command=("$lumo" render)
  [ -z "$stubs" ] || command+=(--stubs "$stubs")
  command+=(--size "$size" --fps "$fps" --frames "$first-$last" --preroll "$preroll" --crf "$crf"
    --video "$attempt" --format json "$file")
  local status=0
  "${command[@]}" >"$summary" &
  local pid=$!
  wait "$pid" || status=$?
  while kill -0 "$pid" 2>/dev/null; do
    status=0
    wait "$pid" || status=$?
  done
  cat "$summary"
  if [ "$status" -ne 0 ]; then
    echo "chunk $index: lumo render exited $status; the segment is not written" >&2
    return 1
  fi
  local expected=$((last - first + 1)) frames errors
  frames=$(json_get "$summary" frames 2>/dev/null || true)
  errors=$(json_get "$summary" errors 2>/dev/null || true)
  if [ "$frames" != "$expected" ] || [ "$errors" != 0 ]; then
    echo "chunk $index: lumo render reported ${frames:-no} frames and ${errors:-no count of} errors, not $expected" \
      "frames and 0 errors; the segment is not written" >&2
    return 1
  fi
  mv -f "$attempt" "$segment"
  echo "chunk $index: $segment written"
}

# The join: OUT from the N segments and the music, once all are there.
#   submit.sh _join LUMO OUT SEGMENTS FRAMES CHUNKS MUSIC
run_join() {
  local lumo=$1 out=$2 segments=$3 total=$4 chunks=$5 music=$6
  local list=() missing=() i segment
  for ((i = 0; i < chunks; i++)); do
    segment=$segments/$(printf 'seg-%04d.mp4' "$i")
    [ -f "$segment" ] || missing+=("$i")
    list+=("$segment")
  done
  [ ${#missing[@]} -eq 0 ] || die "the segments of chunks ${missing[*]} are missing in $segments: nothing joined"
  attempt=$(dirname "$out")/.$(basename "$out").join-${SLURM_JOB_ID:-$$}
  summary=$attempt.out
  trap 'rm -f "$attempt" "$attempt.partial" "$summary"' EXIT
  local command=("$lumo" concat --format json --out "$attempt")
  [ -z "$music" ] || command+=(--music "$music")
  command+=("${list[@]}")
  local status=0
  "${command[@]}" >"$summary" || status=$?
  cat "$summary"
  [ "$status" -eq 0 ] || die "lumo concat exited $status; $out is not written"
  [ "$(json_get "$summary" segments 2>/dev/null || true)" = "$chunks" ] &&
    [ "$(json_get "$summary" frames 2>/dev/null || true)" = "$total" ] ||
    die "the joined video does not have the $total frames of the movie; $out is not written"
  mv -f "$attempt" "$out"
  echo "${SLURM_JOB_ID:-local}" >"$segments/joined"
  echo "joined $out"
}

case "${1:-}" in
  _chunk)
    [ $# -eq 11 ] || die "_chunk takes 10 arguments"
    shift
    run_chunk "$@"
    exit
    ;;
  _join)
    [ $# -eq 7 ] || die "_join takes 6 arguments"
    shift
    run_join "$@"
    exit
    ;;
esac

# ---------------------------------------------------------------------------
# Submission.

file="" out="" chunks="" fps=60 size=1920x1080 preroll=auto crf=18 music="" stubs=""
partition="" account="" time_limit="" only="" wait=0 split=cost costs=""
# The probe of the frames' costs: at most this wide, and about this many
# frames a chunk, from kProbeFrames to kProbeMaxFrames in all (a cost that
# changes by parts of the movie needs no more; the probe runs before any
# chunk starts, so it must stay small).
readonly kProbeWidth=960 kProbeFramesPerChunk=4 kProbeFrames=16 kProbeMaxFrames=64

# A whole number from $2 to $3 (written in decimal, leading zeros or not).
whole() { [[ "$1" =~ ^[0-9]{1,9}$ ]] && [ $((10#$1)) -ge "$2" ] && [ $((10#$1)) -le "$3" ]; }
# Slurm names (partitions, accounts): letters, digits and . _ - , only.
slurm_name() { [[ "$1" =~ ^[A-Za-z0-9_.][A-Za-z0-9_.,-]*$ ]]; }

while [ $# -gt 0 ]; do
  option=$1
  case "$option" in
    --wait)
      wait=1
      shift
      continue
      ;;
    --chunks | --fps | --size | --preroll | --crf | --music | --stubs | --partition | --account | --time | \
      --only-chunk | --split | --costs)
      [ $# -ge 2 ] && [ -n "$2" ] && [[ "$2" != --* ]] || usage_error "$option needs a value"
      value=$2
      shift 2
      ;;
    --*) usage_error "unknown option: $option" ;;
    *)
      if [ -z "$file" ]; then
        file=$option
      elif [ -z "$out" ]; then
        out=$option
      else
        usage_error "one FILE and one OUT.mp4: $option is one too many"
      fi
      shift
      continue
      ;;
  esac
  case "$option" in
    --chunks) whole "$value" 1 1000 || usage_error "--chunks takes a number from 1 to 1000: $value"; chunks=$((10#$value)) ;;
    --fps)
      [[ "$value" =~ ^[0-9]+(\.[0-9]+)?$ ]] && awk -v f="$value" 'BEGIN { exit !(f > 0 && f <= 1000) }' ||
        usage_error "--fps takes a rate above 0 and up to 1000: $value"
      fps=$value
      ;;
    --size)
      width=${value%%x*} height=${value#*x}
      [[ "$value" =~ ^[0-9]+x[0-9]+$ ]] && whole "$width" 2 4096 && whole "$height" 2 4096 &&
        [ $((10#$width % 2)) -eq 0 ] && [ $((10#$height % 2)) -eq 0 ] ||
        usage_error "--size takes WxH, even sides from 2 to 4096: $value"
      size=$((10#$width))x$((10#$height))
      ;;
    --preroll)
      if [[ "$value" =~ ^auto(:[0-9]{1,9})?$ ]]; then
        preroll=$value
      else
        whole "$value" 0 1000000 || usage_error "--preroll takes auto, auto:K or a number of frames from 0: $value"
        preroll=$((10#$value))
      fi
      ;;
    --split) [[ "$value" == cost || "$value" == frames ]] || usage_error "--split takes cost or frames: $value"; split=$value ;;
    --costs) [ -f "$value" ] && [ -r "$value" ] || usage_error "--costs: no readable file $value"; costs=$value ;;
    --crf) whole "$value" 0 51 || usage_error "--crf takes a number from 0 to 51: $value"; crf=$((10#$value)) ;;
    --music) [ -f "$value" ] && [ -r "$value" ] || usage_error "--music: no readable file $value"; music=$value ;;
    --stubs) [ -d "$value" ] || usage_error "--stubs: no folder $value"; stubs=$value ;;
    --partition) slurm_name "$value" || usage_error "--partition: not a partition name: $value"; partition=$value ;;
    --account) slurm_name "$value" || usage_error "--account: not an account name: $value"; account=$value ;;
    --time)
      [[ "$value" =~ ^[0-9]+([:-][0-9]+){0,3}$ ]] || usage_error "--time takes a Slurm time limit (MINUTES, H:M:S, D-H): $value"
      time_limit=$value
      ;;
    --only-chunk) whole "$value" 0 999 || usage_error "--only-chunk takes a chunk number: $value"; only=$((10#$value)) ;;
  esac
done

[ -n "$file" ] && [ -n "$out" ] || usage_error "FILE and OUT.mp4 are needed"
[ -n "$chunks" ] || usage_error "--chunks N is needed"
[ -z "$only" ] || [ "$only" -lt "$chunks" ] || usage_error "--only-chunk $only: the chunks are 0 to $((chunks - 1))"
[ -z "$costs" ] || [ "$split" = cost ] || usage_error "--costs goes with --split cost"
[ -f "$file" ] && [ -r "$file" ] || die "no readable file $file"
for name in sbatch squeue scancel; do
  command -v "$name" >/dev/null 2>&1 || die "$name is not on PATH: submit.sh runs where the Slurm commands do"
done
lumo=${LUMO:-}
if [ -z "$lumo" ]; then
  lumo=$(command -v lumo || true)
  [ -n "$lumo" ] || die "no lumo: set LUMO to its path or put it on PATH"
fi
[ -x "$lumo" ] || die "LUMO is not an executable file: $lumo"

# The jobs start in this folder: everything else by absolute paths.
file=$(readlink -f "$file")
lumo=$(readlink -f "$lumo")
out=$(readlink -m "$out")
[[ "$out" != *%* ]] || die "OUT.mp4's path must not contain % (Slurm reads it as a pattern in the logs' names): $out"
[ -d "$(dirname "$out")" ] || die "no folder for $out"
[ -w "$(dirname "$out")" ] || die "cannot write in $(dirname "$out")"
[ -z "$stubs" ] || stubs=$(readlink -f "$stubs")
[ -z "$costs" ] || costs=$(readlink -f "$costs")
# The frames, with the preroll of a range that starts at each frame (for
# the split by cost), and the music lumo's rule finds for FILE (--music, or
# demo.mp3 beside FILE, then here), as lumo's JSON summary.
count_command=("$lumo" render --count --fps "$fps" --preroll "$preroll" --format json)
[ -z "$stubs" ] || count_command+=(--stubs "$stubs")
[ -z "$music" ] || count_command+=(--music "$music")
counted=$("${count_command[@]}" "$file") || die "lumo cannot load $file: nothing submitted; its findings: $counted"
total=$(json_get - frames <<<"$counted" || true)
whole "$total" 1 999999999 || die "lumo render --count gave no number of frames: $counted"
music=$(json_get - music <<<"$counted")
if [ -z "$music" ]; then
  echo "submit.sh: no music (no --music, no demo.mp3 beside $file or here): the video will be silent" >&2
else
  music=$(readlink -f "$music")
fi
[ "$chunks" -le "$total" ] || usage_error "--chunks $chunks: the movie has only $total frames at $fps frames a second"

segments=$out.segments
settings="file=$file
frames=$total
chunks=$chunks
fps=$fps
size=$size
preroll=$preroll
split=$split
costs=$costs
crf=$crf
stubs=$stubs
music=$music"

# The ranges (farm/ranges.py): of equal frame counts, chunk i of N gets
# i*T/N to (i+1)*T/N - 1; of about equal cost, from the frames' costs in
# PROFILE (a `lumo render --profile` trace) and the preroll of a range
# starting at each frame (COUNT: `lumo render --count --preroll ... --format
# json`). A range costs its frames and the unseen frames before its first;
# the ranges cost at most a bound each, the least that needs no more than
# the chunks.
frame_ranges() { python3 "$ranges_py" frames "$total" "$chunks"; }
cost_ranges() { python3 "$ranges_py" cost "$1" "$2" "$chunks"; }

# Renders every M-th frame at the output size scaled down to at most
# kProbeWidth pixels wide, with a profile into SEGMENTS/probe.json; prints
# what it did.
probe_costs() {
  local width=${size%x*} height=${size#*x}
  local factor=$(((width + kProbeWidth - 1) / kProbeWidth))
  local probe_width=$((width / factor)) probe_height=$((height / factor))
  [ "$probe_height" -ge 1 ] || probe_height=1
  local samples=$((chunks * kProbeFramesPerChunk))
  [ "$samples" -ge "$kProbeFrames" ] || samples=$kProbeFrames
  [ "$samples" -le "$kProbeMaxFrames" ] || samples=$kProbeMaxFrames
  local every=$((total / samples))
  [ "$every" -ge 1 ] || every=1
  local command=("$lumo" render)
  [ -z "$stubs" ] || command+=(--stubs "$stubs")
  command+=(--size "${probe_width}x$probe_height" --fps "$fps" --every "$every" --profile "$segments/probe.json" "$file")
  local started=$SECONDS
  "${command[@]}" >"$segments/logs/probe.log" 2>&1 ||
    die "the probe of the frames' costs failed (${command[*]}): $(tail -n 3 "$segments/logs/probe.log")"
  echo "probe: 1 frame in $every at ${probe_width}x$probe_height, $((SECONDS - started)) s"
}

# Job ids recorded by the submission into this folder: "array ID" and "join ID".
recorded_job() { [ -f "$segments/jobs" ] && awk -v k="$1" '$1 == k { print $2 }' "$segments/jobs" || true; }
in_queue() { [ -n "$1" ] && [ -n "$(squeue -h -j "$1" -o %i 2>/dev/null || true)" ]; }

if [ -z "$only" ]; then
  for job in "$(recorded_job array)" "$(recorded_job join)"; do
    ! in_queue "$job" || die "job $job of an earlier submission into $segments is still queued or running; scancel it first"
  done
  mkdir -p "$segments/logs" || die "cannot make $segments"
  # A new render: the segments of an earlier one do not belong to it.
  rm -f "$segments"/seg-*.mp4 "$segments"/seg-*.mp4.attempt-* "$segments/joined" "$segments/jobs" "$segments/ranges" \
    "$segments/count.json"
  # (The earlier probe stays when it is what --costs names.)
  [ "$costs" = "$(readlink -m "$segments/probe.json")" ] || rm -f "$segments/probe.json"
  if [ "$split" = frames ] || [ "$chunks" -eq 1 ]; then
    frame_ranges >"$segments/ranges"
  else
    profile=$costs
    if [ -z "$profile" ]; then
      probe_costs
      profile=$segments/probe.json
    fi
    printf '%s\n' "$counted" >"$segments/count.json"
    cost_ranges "$profile" "$segments/count.json" >"$segments/ranges" || die "no frame costs in $profile (a lumo render --profile trace)"
  fi
  echo "ranges ($split): $(awk '{ printf "%s%d-%d", (NR > 1 ? " " : ""), $1, $2 }' "$segments/ranges")"
  printf '%s\n' "$settings" >"$segments/settings"
else
  [ -f "$segments/settings" ] && [ -f "$segments/ranges" ] ||
    die "no earlier submission in $segments: --only-chunk reruns a chunk of one"
  [ "$(cat "$segments/settings")" = "$settings" ] ||
    die "the segments in $segments were rendered with other options; give the same ones:
$(diff <(cat "$segments/settings") <(printf '%s\n' "$settings") | grep '^[<>]' | sed -e 's/^</  then:/' -e 's/^>/  now: /')"
  ! in_queue "$(recorded_job array)" || die "job $(recorded_job array) is still rendering into $segments; wait for it or scancel it"
  # The earlier join waits for the chunk that failed: it is replaced.
  old_join=$(recorded_job join)
  if in_queue "$old_join"; then scancel "$old_join" 2>/dev/null || true; fi
  rm -f "$segments/joined"
fi

common=(--parsable --chdir "$PWD" --export=ALL)
[ -z "$partition" ] || common+=(--partition "$partition")
[ -z "$account" ] || common+=(--account "$account")
[ -z "$time_limit" ] || common+=(--time "$time_limit")

if [ -z "$only" ]; then array=0-$((chunks - 1)); else array=$only; fi
reply=$(sbatch "${common[@]}" --job-name lumo-chunk --array "$array" --requeue --cpus-per-task 1 --ntasks 1 \
  --output "$segments/logs/chunk-%A_%a.log" \
  "$self" _chunk "$lumo" "$file" "$segments" "$total" "$chunks" "$fps" "$size" "$preroll" "$crf" "$stubs") ||
  die "sbatch refused the job array"
array_job=${reply%%;*}
reply=$(sbatch "${common[@]}" --job-name lumo-join --dependency "afterok:$array_job" --kill-on-invalid-dep yes \
  --ntasks 1 --output "$segments/logs/join-%j.log" \
  "$self" _join "$lumo" "$out" "$segments" "$total" "$chunks" "$music") ||
  { scancel "$array_job" 2>/dev/null || true; die "sbatch refused the join job (the job array $array_job is cancelled)"; }
join_job=${reply%%;*}
printf 'array %s\njoin %s\n' "$array_job" "$join_job" >"$segments/jobs"

if [ -z "$only" ]; then
  echo "array job $array_job: $chunks chunks of the $total frames (0-$((total - 1))) at $fps frames/s, $size"
else
  echo "array job $array_job: chunk $only of $chunks again"
fi
echo "join job $join_job: $out after job $array_job"
echo "segments and logs: $segments"
[ "$wait" -eq 1 ] || exit 0

# ---------------------------------------------------------------------------
# --wait: until the join job has left the queue; OUT is complete when the
# join recorded its id.

poll=${LUMO_FARM_POLL:-5}
whole "$poll" 1 3600 || die "LUMO_FARM_POLL takes whole seconds from 1: $poll"
failures=0
while true; do
  if state=$(squeue -h -j "$join_job" -t all -o %T 2>&1); then
    failures=0
    case "$state" in
      "" | COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | PREEMPTED | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE) break ;;
    esac
  elif [[ "$state" == *"Invalid job id"* ]]; then
    break  # ended and gone from the controller's memory
  else
    failures=$((failures + 1))
    [ "$failures" -lt 60 ] || die "squeue fails: $state"
  fi
  sleep "$poll"
done

if [ "$(cat "$segments/joined" 2>/dev/null || true)" = "$join_job" ] && [ -f "$out" ]; then
  echo "$out: complete ($total frames)"
  exit 0
fi
{
  echo "submit.sh: $out was not made (join job $join_job: ${state:-gone})."
  failed=()
  for ((i = 0; i < chunks; i++)); do
    [ -n "$only" ] && [ "$i" -ne "$only" ] && continue
    [ -f "$segments/$(printf 'seg-%04d.mp4' "$i")" ] || failed+=("$i")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Chunks without a segment: ${failed[*]}. Their logs:"
    for i in "${failed[@]}"; do
      log=$segments/logs/chunk-${array_job}_$i.log
      [ -f "$log" ] || continue
      echo "--- $log:"
      tail -n 5 "$log"
    done
    echo "Rerun one with: submit.sh (the same arguments) --only-chunk K"
  fi
  log=$segments/logs/join-$join_job.log
  if [ -f "$log" ]; then
    echo "--- $log:"
    tail -n 5 "$log"
  fi
} >&2
exit 1
