#!/usr/bin/env python3
"""The farm's scaling model: the wall time and the efficiency of a render
split into N chunks on N nodes, from the figures farm/measure.sh
measures on one machine.

  wall(N) = submit + probe + start + startup + max over the chunks i of
            (the cost of chunk i's frames + the cost of its preroll) + join

  - a frame's cost is the measured time of a 1920 x 1080 frame of its part
    (the parts take 30, 30, 20 and 20 % of the movie: terrain, cube field,
    feedback, finale); they differ several times over;
  - the chunks: with --split frames, i*T/N to (i+1)*T/N - 1, as many frames
    each; with --split cost (submit.sh's default), ranges of equal cost,
    their preroll included, as submit.sh cuts them, from what the probe
    measured (the parts' frames at the probe's size, whose ratios are not
    quite those at full size: the ranges are cut by the probe's figures and
    timed by the real ones);
  - probe: with --split cost and more than one chunk, submit.sh first
    renders 4 N frames (from 16 to 64) spread over the movie at the probe's size
    (960 x 540) on the submitting machine: a start-up and that many frames
    of the parts in their shares;
  - the preroll: --preroll K renders K frames unseen before every chunk but
    the first; --preroll auto (the default) only before a chunk that starts
    in the feedback part (back to the frame before the part, at most K: the
    other parts clear their targets and sample neither the secondary nor
    the square buffer), each priced as a frame of its part (an unseen frame
    was measured to cost about as much as a written one);
  - startup: a task's start-up (engine, document, first frame's preparation);
  - submit: submit.sh's own time (it counts the frames with lumo);
  - start: the scheduler's delay before the task starts and before the join
    starts after it;
  - join: the join job's measured time (mostly lumo's start-up: concat
    copies the packets, a few hundred megabytes for a production, without
    decoding them), taken as the same for any length.

Every node is taken to be a machine like the measured one, rendering one
chunk, all chunks at once (as many free nodes as chunks), and the shared
storage as fast as the local disk; the efficiency is wall(1) / (N * wall(N)).
The frame and start-up times are the wall times measured (on a machine that
other work loads, as slow as that load makes them), or with --cpu the CPU
times measured: what a node that renders nothing else takes if lumo's
threads get no more than one core's worth of work done at once.

  model.py FIGURES [--cpu] [--split cost|frames] [--preroll auto|K] [--frames F ...]
  (FIGURES: measure.sh's output)
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from parts import FEEDBACK_PART, PARTS, part_ranges  # noqa: E402
from ranges import cost_ranges, frame_ranges  # noqa: E402

def read_figures(path):
    figures = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2:
                try:
                    figures[parts[0]] = float(parts[1])
                except ValueError:
                    figures[parts[0]] = " ".join(parts[1:])
    return figures


# submit.sh's probe: about this many frames a chunk, from PROBE_FRAMES to PROBE_MAX_FRAMES.
PROBE_FRAMES_PER_CHUNK = 4
PROBE_FRAMES = 16
PROBE_MAX_FRAMES = 64


def model(figures, cpu):
    suffix = "_cpu" if cpu else ""
    m = {part: figures["frame_" + part + suffix] for part, _, _ in PARTS}
    # The probe's frames (960 x 540); the full-size figures where none were measured.
    m["probe"] = {part: figures.get("probe_frame_" + part + suffix, m[part]) for part, _, _ in PARTS}
    m["startup"] = sum(figures["startup_" + part + suffix] for part, _, _ in PARTS) / len(PARTS)
    m["submit"] = figures["submit_1"]
    # The scheduler's delays: what the one-chunk farm run took beyond submit,
    # its task and its join.
    jobs_1 = sorted(v for k, v in figures.items() if k.startswith("job_1_"))
    m["join"] = jobs_1[0]  # the join is the shorter of the two jobs
    m["start"] = max(0.0, figures["wall_1"] - m["submit"] - jobs_1[-1] - m["join"])
    return m


def cost(costs, frames, first, last):
    """The time of frames first..last (inclusive) of a movie of `frames`,
    with `costs` a frame's time in each part."""
    total = 0.0
    for part, start, end in part_ranges(frames):
        overlap = min(last + 1, end) - max(first, start)
        if overlap > 0:
            total += overlap * costs[part]
    return total


def chunks_by_cost(costs, frames, nodes, unseen):
    """submit.sh's cut (farm/ranges.py) of frames costing what `costs` says
    of their parts."""
    per_frame = []
    for part, start, end in part_ranges(frames):
        per_frame += [costs[part]] * (end - start)
    return cost_ranges(per_frame, nodes, unseen)


def preroll_start(frames, first, preroll, auto):
    """lumo render's first unseen frame before a chunk starting at `first`:
    with auto, only a chunk that starts in the feedback part takes anything
    over (the image its clip copies and draws over), back to the frame
    before the part, at most `preroll`; the other parts clear their targets
    and sample neither the secondary nor the square buffer before they
    redraw it."""
    earliest = max(0, first - preroll)
    if not auto or earliest >= first:
        return earliest
    _, feedback_first, feedback_end = next(r for r in part_ranges(frames) if r[0] == FEEDBACK_PART)
    if not feedback_first <= first < feedback_end:
        return first
    return max(earliest, feedback_first - 1)


def probe_time(m, frames, nodes):
    samples = min(frames, PROBE_MAX_FRAMES, max(PROBE_FRAMES, PROBE_FRAMES_PER_CHUNK * nodes))
    mean = sum(m["probe"][part] * (end - start) for part, start, end in part_ranges(frames)) / frames
    return m["startup"] + samples * mean


def wall(m, frames, nodes, preroll, auto, split, tasks_per_node):
    tasks = nodes * tasks_per_node if nodes > 1 else 1
    by_cost = split == "cost" and tasks > 1
    def unseen(first):
        return first - preroll_start(frames, first, preroll, auto)

    chunks = chunks_by_cost(m["probe"], frames, tasks, unseen) if by_cost else frame_ranges(frames, tasks)
    # Slurm starts the tasks in order, each on the first node that is free.
    free = [0.0] * nodes
    for first, last in chunks:
        node = free.index(min(free))
        free[node] += m["startup"] + cost(m, frames, first, last) + cost(m, frames, first - unseen(first), first - 1)
    probe = probe_time(m, frames, tasks) if by_cost else 0.0
    return m["submit"] + probe + m["start"] + max(free) + m["join"], probe


def duration(seconds):
    seconds = round(seconds)
    if seconds < 3600:
        return "%dm%02ds" % (seconds // 60, seconds % 60)
    return "%dh%02dm" % (seconds // 3600, seconds % 3600 // 60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("figures")
    parser.add_argument("--cpu", action="store_true", help="the CPU times for frames and start-up")
    parser.add_argument("--split", choices=("cost", "frames"), default="cost", help="how the chunks are cut")
    parser.add_argument("--preroll", default="auto", help="auto, auto:K or K unseen frames before a chunk")
    parser.add_argument("--frames", type=int, nargs="*", help="movie lengths in frames (default: the sample's)")
    parser.add_argument("--tasks-per-node", type=int, default=1, help="chunks (--chunks) for each node")
    args = parser.parse_args()
    auto = args.preroll.startswith("auto")
    preroll = int(args.preroll[5:]) if args.preroll.startswith("auto:") else 60 if auto else int(args.preroll)
    figures = read_figures(args.figures)
    m = model(figures, args.cpu)
    print("frame: " + ", ".join("%s %.2f s" % (part, m[part]) for part, _, _ in PARTS) +
          "; probe frame: " + ", ".join("%s %.2f s" % (part, m["probe"][part]) for part, _, _ in PARTS) +
          "; startup %.2f s, submit %.2f s, scheduler %.2f s, join %.2f s"
          % (m["startup"], m["submit"], m["start"], m["join"]))
    for frames in args.frames or [int(figures["frames_fps60"])]:
        print()
        print("%d frames, --split %s --preroll %s, %d chunks a node | wall time | speed-up | efficiency | "
              "probe's share" % (frames, args.split, args.preroll, args.tasks_per_node))
        print("---|---|---|---|---")
        one, _ = wall(m, frames, 1, preroll, auto, args.split, args.tasks_per_node)
        for nodes in (1, 4, 16, 64):
            w, probe = wall(m, frames, nodes, preroll, auto, args.split, args.tasks_per_node)
            print("%d node%s | %s | %.1f | %.0f %% | %.1f %%" % (nodes, "" if nodes == 1 else "s", duration(w),
                                                               one / w, 100.0 * one / (nodes * w),
                                                               100.0 * probe / w))
    return 0


if __name__ == "__main__":
    sys.exit(main())
