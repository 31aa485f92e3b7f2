#!/usr/bin/env python3
"""Writes the live-play tests' production into a folder: "demo.lumo" and
"loading.lumo". Its movie lasts BEATS beats (default 32) at 135 BPM; the
whole screen shows one flat colour per beat, which tells the beat on screen
(beat b: red 0.15 + 0.7 (b mod 4) / 3, green 0.15 + 0.7 (b div 4 mod 4) / 3,
blue 0.15 + 0.7 (b div 16 mod 2)), and a mark in the top-left corner, a
square of MARK's colour (default white), which a test edits.

Usage: make-play-production.py [--beats BEATS] [--mark R,G,B] FOLDER
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app", "production"))
from make_production import Production, loading  # noqa: E402
from lumodoc import key  # noqa: E402


def beat_colour(b):
    return (0.15 + 0.7 * (b % 4) / 3, 0.15 + 0.7 * (b // 4 % 4) / 3, 0.15 + 0.7 * (b // 16 % 2))


def build(beats, mark):
    p = Production()
    d = p.doc
    # Each channel holds its value over the whole beat: two linear keys a
    # beat, the second just before the next beat.
    channels = []
    for c in range(3):
        keys = []
        for b in range(beats):
            value = beat_colour(b)[c]
            keys += [key(float(b), value, linear=True), key(b + 0.999, value, linear=True)]
        channels.append(p.keep(d.spline("channel %d" % c, base=keys)))
    colour = p.keep(d.node("Floats To Vec4", "beat colour", X=channels[0], Y=channels[1], Z=channels[2], W=1.0))
    screen = p.flat("beat colour", (-1, -1, 1, 1), colour)
    corner = p.flat("mark", (-1, 0.6, -0.7, 1), mark + (1.0,))
    scene = p.scene("beats", [screen, corner])
    p.clip("beats", scene, 0, beats, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    return p.finish()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--beats", type=int, default=32)
    parser.add_argument("--mark", default="1,1,1")
    parser.add_argument("folder")
    args = parser.parse_args()
    mark = tuple(float(v) for v in args.mark.split(","))
    os.makedirs(args.folder, exist_ok=True)
    build(args.beats, mark).write(os.path.join(args.folder, "demo.lumo"))
    loading().write(os.path.join(args.folder, "loading.lumo"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
