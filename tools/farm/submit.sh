#!/usr/bin/env bash
# Renders a production on a Slurm cluster: one job array whose task i of N
# renders the i-th share of the frames as a video segment, and one job that
# waits for the whole array and joins the segments with the music.
#
#   tools/farm/submit.sh FILE OUT.mp4 --chunks N [--fps F] [--size WxH] [--preroll K] [--crf C]
#                        [--music FILE] [--stubs DIR] [--partition P] [--account A] [--time LIMIT]
#                        [--only-chunk K] [--wait]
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

usage() {
  cat >&2 <<'EOF'
usage: submit.sh FILE OUT.mp4 --chunks N [--fps F] [--size WxH] [--preroll K] [--crf C]
                 [--music FILE] [--stubs DIR] [--partition P] [--account A] [--time LIMIT]
                 [--only-chunk K] [--wait]
  renders FILE on Slurm as N segments (a job array, OUT.mp4.segments/) and joins them
  into OUT.mp4 with the music; defaults: --fps 60 --size 1920x1080 --preroll 60 --crf 18,
  the music demo.mp3 beside FILE; lumo is $LUMO or the one on PATH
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
# segment.
#   submit.sh _chunk LUMO FILE SEGMENTS FRAMES CHUNKS FPS SIZE PREROLL CRF STUBS
run_chunk() {
  local lumo=$1 file=$2 segments=$3 total=$4 chunks=$5 fps=$6 size=$7 preroll=$8 crf=$9 stubs=${10}
  local index=${SLURM_ARRAY_TASK_ID:?not run as a task of a job array}
  local first=$((index * total / chunks))
  local last=$(((index + 1) * total / chunks - 1))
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
    --video "$attempt" "$file")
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
  local expected=$((last - first + 1))
  if ! grep -qx "$expected frames, 0 errors" "$summary"; then
    echo "chunk $index: lumo render did not report $expected frames; the segment is not written" >&2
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
  local command=("$lumo" concat --out "$attempt")
  [ -z "$music" ] || command+=(--music "$music")
  command+=("${list[@]}")
  local status=0
  "${command[@]}" >"$summary" || status=$?
  cat "$summary"
  [ "$status" -eq 0 ] || die "lumo concat exited $status; $out is not written"
  grep -q ": $chunks segments, $total frames, " "$summary" ||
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

file="" out="" chunks="" fps=60 size=1920x1080 preroll=60 crf=18 music="" stubs=""
partition="" account="" time_limit="" only="" wait=0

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
    --chunks | --fps | --size | --preroll | --crf | --music | --stubs | --partition | --account | --time | --only-chunk)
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
    --preroll) whole "$value" 0 1000000 || usage_error "--preroll takes a number of frames from 0: $value"; preroll=$((10#$value)) ;;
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
if [ -z "$music" ]; then
  # As lumo render looks for it: beside FILE, then here.
  if [ -f "$(dirname "$file")/demo.mp3" ]; then
    music=$(dirname "$file")/demo.mp3
  elif [ -f demo.mp3 ]; then
    music=demo.mp3
  else
    echo "submit.sh: no music (no --music, no demo.mp3 beside $file or here): the video will be silent" >&2
  fi
fi
[ -z "$music" ] || music=$(readlink -f "$music")

count_command=("$lumo" render --count --fps "$fps")
[ -z "$stubs" ] || count_command+=(--stubs "$stubs")
count=$("${count_command[@]}" "$file") || die "lumo cannot load $file (see above): nothing submitted"
total=${count%% *}
whole "$total" 1 999999999 || die "lumo render --count said \"$count\""
[ "$chunks" -le "$total" ] || usage_error "--chunks $chunks: the movie has only $total frames at $fps frames a second"

segments=$out.segments
settings="file=$file
frames=$total
chunks=$chunks
fps=$fps
size=$size
preroll=$preroll
crf=$crf
stubs=$stubs
music=$music"

# Job ids recorded by the submission into this folder: "array ID" and "join ID".
recorded_job() { [ -f "$segments/jobs" ] && awk -v k="$1" '$1 == k { print $2 }' "$segments/jobs" || true; }
in_queue() { [ -n "$1" ] && [ -n "$(squeue -h -j "$1" -o %i 2>/dev/null || true)" ]; }

if [ -z "$only" ]; then
  for job in "$(recorded_job array)" "$(recorded_job join)"; do
    ! in_queue "$job" || die "job $job of an earlier submission into $segments is still queued or running; scancel it first"
  done
  mkdir -p "$segments/logs" || die "cannot make $segments"
  # A new render: the segments of an earlier one do not belong to it.
  rm -f "$segments"/seg-*.mp4 "$segments"/seg-*.mp4.attempt-* "$segments/joined" "$segments/jobs"
  printf '%s\n' "$settings" >"$segments/settings"
else
  [ -f "$segments/settings" ] || die "no earlier submission in $segments: --only-chunk reruns a chunk of one"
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
