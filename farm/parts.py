"""The sample production's parts (demo/demo.lumo), in order: each part's
name, where it ends as a share of the movie, and the frame (at 60 frames a
second) that measure.sh times as a frame of it. model.py and measure.sh
read this table.

  python3 farm/parts.py    prints "NAME:FRAME" for each part, for measure.sh
"""
PARTS = [("terrain", 0.3, 640), ("cubes", 0.6, 1920), ("feedback", 0.8, 2990), ("finale", 1.0, 3840)]

# The part whose clip copies each frame into the secondary buffer.
FEEDBACK_PART = "feedback"


def part_ranges(frames):
    """(part, first, end) for each part of a movie of `frames`: its frames first..end-1."""
    ranges = []
    start = 0
    for part, end_share, _ in PARTS:
        end = round(end_share * frames)
        ranges.append((part, start, end))
        start = end
    return ranges


if __name__ == "__main__":
    print(" ".join("%s:%d" % (part, frame) for part, _, frame in PARTS))
