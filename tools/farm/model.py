#!/usr/bin/env python3
"""The farm's scaling model: the wall time and the efficiency of a render
split into N chunks on N nodes, from the figures tools/farm/measure.sh
measures on one machine.

  wall(N) = submit + start + startup + max over the chunks i of
            (the cost of chunk i's frames + the cost of its preroll) + join

  - a frame's cost is the measured time of a 1920 x 1080 frame of its part
    (the parts take 30, 30, 20 and 20 % of the movie: terrain, cube field,
    feedback, finale); they differ several times over, so chunks of equal
    frame counts are not equal work, and the slowest chunk sets the time;
  - a chunk i > 0 first renders K frames unseen (--preroll K, default 60), each priced as
    a frame of its part (an unseen frame was measured to cost about as much
    as a written one);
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

  model.py FIGURES [--cpu] [--preroll K] [--frames F ...]   (FIGURES: measure.sh's output)
"""
import argparse
import math
import sys

# The parts in order and where each ends, as a share of the movie.
PARTS = [("terrain", 0.3), ("cubes", 0.6), ("feedback", 0.8), ("finale", 1.0)]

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


def model(figures, cpu):
    suffix = "_cpu" if cpu else ""
    m = {part: figures["frame_" + part + suffix] for part, _ in PARTS}
    m["startup"] = sum(figures["startup_" + part + suffix] for part, _ in PARTS) / len(PARTS)
    m["submit"] = figures["submit_1"]
    # The scheduler's delays: what the one-chunk farm run took beyond submit,
    # its task and its join.
    jobs_1 = sorted(v for k, v in figures.items() if k.startswith("job_1_"))
    m["join"] = jobs_1[0]  # the join is the shorter of the two jobs
    m["start"] = max(0.0, figures["wall_1"] - m["submit"] - jobs_1[-1] - m["join"])
    return m


def cost(m, frames, first, last):
    """The time of frames first..last (inclusive) of a movie of `frames`."""
    total = 0.0
    start = 0
    for part, end_share in PARTS:
        end = round(end_share * frames)  # the part's frames: start..end-1
        overlap = min(last + 1, end) - max(first, start)
        if overlap > 0:
            total += overlap * m[part]
        start = end
    return total


def wall(m, frames, nodes, preroll_frames):
    slowest = 0.0
    for i in range(nodes):
        first = i * frames // nodes
        last = (i + 1) * frames // nodes - 1
        preroll = cost(m, frames, max(0, first - preroll_frames), first - 1) if first > 0 else 0.0
        slowest = max(slowest, cost(m, frames, first, last) + preroll)
    return m["submit"] + m["start"] + m["startup"] + slowest + m["join"]


def duration(seconds):
    seconds = round(seconds)
    if seconds < 3600:
        return "%dm%02ds" % (seconds // 60, seconds % 60)
    return "%dh%02dm" % (seconds // 3600, seconds % 3600 // 60)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("figures")
    parser.add_argument("--cpu", action="store_true", help="the CPU times for frames and start-up")
    parser.add_argument("--preroll", type=int, default=60, help="unseen frames before each chunk but the first")
    parser.add_argument("--frames", type=int, nargs="*", help="movie lengths in frames (default: the sample's)")
    args = parser.parse_args()
    figures = read_figures(args.figures)
    m = model(figures, args.cpu)
    print("frame: " + ", ".join("%s %.2f s" % (part, m[part]) for part, _ in PARTS) +
          "; startup %.2f s, submit %.2f s, scheduler %.2f s, join %.2f s"
          % (m["startup"], m["submit"], m["start"], m["join"]))
    for frames in args.frames or [int(figures["frames_fps60"])]:
        print()
        print("%d frames | wall time | speed-up | efficiency" % frames)
        print("---|---|---|---")
        one = wall(m, frames, 1, args.preroll)
        for nodes in (1, 4, 16, 64):
            w = wall(m, frames, nodes, args.preroll)
            print("%d node%s | %s | %.1f | %.0f %%" % (nodes, "" if nodes == 1 else "s", duration(w), one / w,
                                                       100.0 * one / (nodes * w)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
