#!/usr/bin/env python3
"""The frame ranges of a render split into chunks, for submit.sh, model.py
and the tests: one cut, one reader of lumo's JSON.

  ranges.py frames TOTAL CHUNKS
      chunk i of N gets frames i*T/N to (i+1)*T/N - 1 (as many frames each)
  ranges.py cost TRACE COUNT CHUNKS
      ranges of about equal cost: the frames' costs from TRACE (a `lumo
      render --profile` trace), the frames and the preroll of a range that
      starts at each frame from COUNT (`lumo render --count --preroll ...
      --format json`)
  ranges.py get JSON KEY [KEY...]
      the value at KEY (an object's member, an array's index) of a JSON file
      ("-": standard input), as text: what a shell script reads of lumo's
      --format json output

Each range is printed as a line "A B" (its first and last frame).
"""
import json
import sys


def frame_ranges(total, chunks):
    """Chunk i of N: frames i*T/N to (i+1)*T/N - 1."""
    return [(i * total // chunks, (i + 1) * total // chunks - 1) for i in range(chunks)]


def cost_ranges(costs, chunks, unseen):
    """Ranges whose frames and preroll (the unseen(first) frames before the
    first, which it renders unseen) cost at most a bound each, the least
    bound that needs no more than `chunks` ranges (found by halving): a
    range ends where the next frame would take it more than half that
    frame's cost past the bound. Every range gets a frame at least.
    `costs` holds a cost for each frame of the movie."""
    frames = len(costs)
    before = [0.0]
    for c in costs:
        before.append(before[-1] + c)

    def preroll_cost(f):
        return before[f] - before[f - unseen(f)]

    def cut(bound):
        starts = [0]
        total = 0.0
        for f in range(frames):
            if f > starts[-1] and (frames - f <= chunks - len(starts) or total + costs[f] / 2 > bound):
                if len(starts) == chunks:
                    return None
                starts.append(f)
                total = preroll_cost(f)
            total += costs[f]
        return starts

    # At least a whole share; at most all the frames with the longest preroll.
    low = before[frames] / chunks
    high = before[frames] + max(preroll_cost(f) for f in range(frames))
    for _ in range(60):
        if high - low <= 1e-9 * high:
            break
        middle = (low + high) / 2
        if cut(middle) is None:
            low = middle
        else:
            high = middle
    starts = cut(high)
    return [(s, starts[i + 1] - 1 if i + 1 < len(starts) else frames - 1) for i, s in enumerate(starts)]


def read_trace(path):
    """The events of a Chrome trace: the JSON array form (which may lack its
    closing bracket: a render that did not end) or an object with
    "traceEvents"."""
    with open(path, encoding="utf-8") as f:
        text = f.read().strip()
    if text.startswith("[") and not text.endswith("]"):
        text = text.rstrip(",") + "]"
    value = json.loads(text)
    return value["traceEvents"] if isinstance(value, dict) else value


def frame_costs(events, total):
    """A cost for each of the `total` frames, from the CPU thread's frame
    spans ("frame N", "unseen frame N"): a frame costs what the last sampled
    frame before it cost (the first sample, before it). The first frame a
    process renders also pays for what the driver makes on first use
    (llvmpipe compiles its shaders then, several times a frame's cost), so
    it is left out when there are others. None without samples."""
    sampled = []
    for e in events:
        if e.get("ph") != "X" or e.get("cat") != "frame" or e.get("tid") != 1:
            continue
        words = e.get("name", "").split()
        if len(words) >= 2 and words[-2] == "frame" and words[-1].isdigit():
            sampled.append((int(words[-1]), float(e["dur"])))
    if not sampled:
        return None
    if len(sampled) > 1:
        sampled = sampled[1:]
    cost = dict(sampled)
    current = cost[min(cost)]
    costs = []
    for f in range(total):
        current = cost.get(f, current)
        costs.append(current)
    return costs


def read_json(path):
    if path == "-":
        return json.load(sys.stdin)
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def main(argv):
    if len(argv) == 4 and argv[1] == "frames":
        ranges = frame_ranges(int(argv[2]), int(argv[3]))
    elif len(argv) == 5 and argv[1] == "cost":
        count = read_json(argv[3])
        total = int(count["frames"])
        costs = frame_costs(read_trace(argv[2]), total)
        if costs is None:
            print("ranges.py: no frame spans in %s" % argv[2], file=sys.stderr)
            return 2
        unseen = {int(u["frame"]): int(u["unseen"]) for u in count.get("unseen", [])}
        ranges = cost_ranges(costs, int(argv[4]), lambda f: unseen.get(f, 0))
    elif len(argv) >= 4 and argv[1] == "get":
        value = read_json(argv[2])
        for key in argv[3:]:
            value = value[int(key)] if isinstance(value, list) else value[key]
        print("" if value is None else value if isinstance(value, str) else json.dumps(value))
        return 0
    else:
        print(__doc__, file=sys.stderr)
        return 64
    for first, last in ranges:
        print(first, last)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
