#!/usr/bin/env python3
"""Writes a production whose frames build on the frames before them in
every way the engine allows, each in a part of its own, into a folder as
"demo.lumo", for the tests of `lumo render --preroll auto`. At 120 BPM and
15 frames a second a part of 2 beats is 15 frames; every part draws a bar
that moves with the time (so that a frame drawn over another shows both):

  frames   0-14   still: the bar on a cleared frame
          15-29   smear: clears the depth only, so the bars pile up
          30-44   still, and a clip without a scene that clears the square
                  buffer
          45-59   paint: the bar into the square buffer, depth cleared only
                  (a trail there), shown on a cleared frame
          60-74   copy: copies each frame (the one before it, as the copy
                  comes before the clear) into the secondary buffer
          75-89   frozen: shows the secondary buffer as the last copy left
                  it, without copying
          90-104  scribble: clears nothing, so it draws where the last clip
                  that cleared decided (the main target) and over it
         105-119  still

Usage: make-carry-production.py FOLDER
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "production"))
from make_production import MIRROR_SECONDARY, SHOW_SQUARE, Production, write_folder  # noqa: E402

BPM = 120.0
PART = 2.0  # beats

# A bar a twelfth of the width across, moving right with the time.
BAR = """:name "test/moving-bar"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global float gTime

SHADER
{
  if (abs(vTexCoord.x - fract(gTime * 0.23)) > 0.04) discard;
  GBufferTargetA = vec4(1.0, fract(gTime * 0.7), 0.3, 1.0);
}
"""


def build():
    p = Production()
    whole = (-1, -1, 1, 1)
    bar = p.flat("bar", whole, fragment=BAR)
    plain = p.scene("bar", [bar])
    both = dict(Clear_color_buffer=1, Clear_depth_buffer=1)
    p.clip("still", plain, 0 * PART, PART, 0, **both)
    p.clip("smear", plain, 1 * PART, PART, 0, Clear_depth_buffer=1)
    p.clip("still again", plain, 2 * PART, PART, 0, **both)
    p.clip("wipe", None, 2 * PART, PART, 2, Target_square_buffer=1, **both)
    p.clip("paint", plain, 3 * PART, PART, 0, Target_square_buffer=1, Clear_depth_buffer=1)
    p.clip("show square", p.scene("square", [p.flat("square", whole, fragment=SHOW_SQUARE)]), 3 * PART, PART, 1,
           **both)
    p.clip("copy", plain, 4 * PART, PART, 0, Copy_to_secondary_buffer=1, **both)
    frozen = p.scene("frozen", [p.flat("secondary", whole, fragment=MIRROR_SECONDARY), bar])
    p.clip("frozen", frozen, 5 * PART, PART, 0, **both)
    p.clip("scribble", plain, 6 * PART, PART, 0)
    p.clip("still at the end", plain, 7 * PART, PART, 0, **both)
    return p.finish(bpm=BPM)


def main():
    return write_folder({"demo.lumo": lambda path: build().write(path)}, __doc__.split("\n\n")[-1])


if __name__ == "__main__":
    sys.exit(main())
