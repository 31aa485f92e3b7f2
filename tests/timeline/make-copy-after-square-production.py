#!/usr/bin/env python3
"""Writes a production in which a clip that renders into the square buffer
comes before a clip that copies the main image to the secondary buffer:
"demo.lumo" in a folder. Its one frame (times 0 to 1):

  track 0  clears and paints the whole main image a flat blue-grey
  track 1  clears the square buffer and paints its left half orange there
           (the last target bound before the copy is the square buffer)
  track 2  copies the main image to the secondary buffer, clears the main
           image and shows the secondary buffer across all of it

So every pixel of the frame is the blue-grey of track 0 when the copy took
the whole main image; a part it left out stays black.

Usage: make-copy-after-square-production.py FOLDER
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "app", "production"))
from make_production import Production, write_folder  # noqa: E402

# The colour of track 0 (the test expects it, in 8-bit levels, everywhere).
PAINT = (0.3, 0.5, 0.7, 1.0)

# Shows the secondary buffer where the quad lies.
SHOW_SECONDARY = """:name "test/show-secondary"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSecondaryTexture

SHADER
{
  GBufferTargetA = vec4(texture(gSecondaryTexture, vTexCoord).rgb, 1.0);
}
"""


def build():
    p = Production()
    paint = p.scene("paint", [p.flat("paint", (-1, -1, 1, 1), PAINT)])
    square = p.scene("into square", [p.flat("square half", (-1, -1, 0, 1), (0.9, 0.5, 0.1, 1.0))])
    show = p.scene("show the copy", [p.flat("secondary", (-1, -1, 1, 1), fragment=SHOW_SECONDARY)])
    p.clip("paint the main image", paint, 0.0, 1.0, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.clip("render to square", square, 0.0, 1.0, 1, Clear_color_buffer=1, Clear_depth_buffer=1,
           Target_square_buffer=1)
    p.clip("copy and show", show, 0.0, 1.0, 2, Copy_to_secondary_buffer=1, Clear_color_buffer=1,
           Clear_depth_buffer=1)
    return p.finish()


def main():
    return write_folder({"demo.lumo": lambda path: build().write(path)}, __doc__.split("\n\n")[-1])


if __name__ == "__main__":
    sys.exit(main())
