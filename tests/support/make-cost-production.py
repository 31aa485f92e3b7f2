#!/usr/bin/env python3
"""Writes a production whose frames cost very different amounts into a
folder as "demo.lumo", for the tests of `lumo render --profile`, of the
preroll and of the farm's split by cost:

  - 120 BPM (two beats a second), a movie of 16 beats (8 seconds);
  - beats 0 to 8: the costly part, a full-screen quad drawn 600 times over
    by the pass "costly pass" (and once by "cheap pass" under it);
  - beats 8 to 12: the cheap part, the quad drawn once by "cheap pass";
  - beats 12 to 16: the feedback part, whose clip copies each frame into
    the secondary buffer and draws it back zoomed and darkened, under a
    square whose grey rises with the time: every frame there shows the
    frames before it.

Nothing before beat 12 copies to the secondary buffer.

Usage: make-cost-production.py FOLDER
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "production"))
from lumodoc import key  # noqa: E402
from make_production import Production, write_folder  # noqa: E402

BPM = 120.0
COSTLY_END = 8.0  # beats
CHEAP_END = 12.0
LENGTH = 16.0
# Full-screen layers the costly pass draws: its frames cost many times a
# cheap frame at any size, so that the ratio outweighs a busy machine.
COSTLY_LAYERS = 600.0

# The previous frame (in the secondary buffer), zoomed in towards the
# centre and darkened by a tenth: a trail that fades over some 50 frames.
FEEDBACK = """:name "test/feedback"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSecondaryTexture

SHADER
{
  vec2 zoomed = (vTexCoord - 0.5) * 0.95 + 0.5;
  GBufferTargetA = vec4(texture(gSecondaryTexture, zoomed).rgb * 0.9, 1.0);
}
"""


def build():
    p = Production()
    d = p.doc
    cheap = p.flat("cheap", (-1, -1, 1, 1), (0.2, 0.3, 0.4, 1.0))
    costly = p.flat("costly", (-1, -1, 1, 1), (0.4, 0.3, 0.2, 1.0))
    costly["Instances"] = COSTLY_LAYERS
    costly_scene = p.scene("costly", [cheap, costly])
    cheap_scene = p.scene("cheap", [cheap])
    level = p.keep(d.spline("rising grey", base=[key(0.0, 0.1, linear=True), key(LENGTH - CHEAP_END, 1.0,
                                                                                 linear=True)]))
    grey = p.keep(d.node("Floats To Vec4", "grey", X=level, Y=level, Z=level, W=1.0))
    trail = p.flat("trail", (-1, -1, 1, 1), fragment=FEEDBACK)
    square = p.flat("square", (-0.3, -0.3, 0.3, 0.3), grey)
    feedback_scene = p.scene("feedback", [trail, square])
    p.clip("costly", costly_scene, 0.0, COSTLY_END, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.clip("cheap", cheap_scene, COSTLY_END, CHEAP_END - COSTLY_END, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.clip("feedback", feedback_scene, CHEAP_END, LENGTH - CHEAP_END, 0, Clear_color_buffer=1,
           Clear_depth_buffer=1, Copy_to_secondary_buffer=1)
    return p.finish(bpm=BPM)


def main():
    return write_folder({"demo.lumo": lambda path: build().write(path)}, __doc__.split("\n\n")[-1])


if __name__ == "__main__":
    sys.exit(main())
