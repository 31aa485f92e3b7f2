#!/usr/bin/env python3
"""Writes the player tests' own production into a folder: "demo.lumo" and
"loading.lumo". Each frame of its movie (frame k at time k/60 in video mode)
shows one feature at places the test knows, so that the pixels of the
written frames prove it:

  frame 0  clip choice per track: track 0 paints the left third red, a clip
           with "Track" 12 (track 7) the middle third green; track 2 holds
           two overlapping clips and only the earlier one (blue, right third)
           may show, not the later one (yellow)
  frame 1  "After postprocess": the same over-bright white bar is drawn
           before post-processing on the left (the glow spreads a halo around
           it) and after it on the right (sharp edges, black around)
  frame 2  "Target square buffer": one clip renders an orange left half into
           the square buffer, the next shows that buffer over the screen
  frame 3  "Copy to secondary buffer": the first clip paints the left half
           red; the second copies the frame to the secondary buffer and draws
           it mirrored into the right half
  frame 4  camera and drawable transforms: self-lit cubes moved, scaled and
           carried by a rotated parent, seen by a camera at a known distance
  frame 5  shadows: a box over a floor, lit slantwise by the sky light
  frames 5 and 6  the spline's time: a corner square whose red follows a
           linear spline of the clip's own time, from 0 at the clip's start
           (4.5/60) to 1 at 0.05 time units later

Usage: make_production.py FOLDER
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
from lumodoc import LumoDocument, key, quad  # noqa: E402

FRAME = 1.0 / 60.0

# Draws the secondary buffer mirrored left to right, so that whatever lies in
# its left half shows in the right half of the frame.
MIRROR_SECONDARY = """:name "test/mirror-secondary"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSecondaryTexture

SHADER
{
  GBufferTargetA = vec4(texture(gSecondaryTexture, vec2(1.0 - vTexCoord.x, vTexCoord.y)).rgb, 1.0);
}
"""

# Shows the square buffer across the quad it is drawn on.
SHOW_SQUARE = """:name "test/show-square"
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSquareTexture1

SHADER
{
  GBufferTargetA = vec4(texture(gSquareTexture1, vTexCoord).rgb, 1.0);
}
"""


def library_stub(name):
    with open(os.path.join(ROOT, "engine", "main", name + ".shader"), encoding="utf-8") as f:
        return f.read()


class Production:
    def __init__(self):
        self.doc = LumoDocument()
        self.nodes = []
        self.clips = []
        self.vertex = self.keep(self.doc.stub(library_stub("postprocess/fullscreen-vertex"), "fullscreen vertex"))
        self.solid = library_stub("material/solid/solidPass-fragment")
        self.camera = self.keep(self.doc.node("Camera", "overlay camera"))

    def keep(self, node):
        self.nodes.append(node)
        return node

    def flat(self, name, rect, colour=None, fragment=None):
        """A drawable that covers `rect` with a colour (a constant or a node)
        or with a fragment stub of its own."""
        d = self.doc
        if fragment is None:
            fragment = d.stub(library_stub("general/fullscreen-colour"), name + " fragment")
            fragment["colour"] = colour
        else:
            fragment = d.stub(fragment, name + " fragment")
        self.keep(fragment)
        pass_ = self.keep(d.node("Pass", name + " pass", **{"Vertex shader": self.vertex, "Fragment shader": fragment,
                                                            "Face mode": 0.5, "Blending": 1.0}))
        material = self.keep(d.node("Material", name + " material", **{"Solid Pass": pass_}))
        # Texture coordinates of the screen: the stubs that show a buffer
        # read it where the quad lies.
        vertices, indices = quad(*rect, screen_uv=True)
        mesh = self.keep(d.mesh(3, vertices, 5, indices, name=name + " mesh"))
        return self.keep(d.node("Drawable", name, Mesh=mesh, Material=material))

    def scene(self, name, drawables, camera=None, **slots):
        return self.keep(self.doc.node("Scene", name, Drawables=drawables, Camera=camera or self.camera, **slots))

    def clip(self, name, scene, start, length, track, **flags):
        clip = self.doc.node("Clip", name) if scene is None else self.doc.node("Clip", name, scene=scene)
        clip.set(**{"Start time": float(start), "Clip Length": float(length), "Track": float(track)})
        for flag, value in flags.items():
            clip[flag.replace("_", " ")] = float(value)
        self.clips.append(clip)
        return self.keep(clip)

    def frame_clip(self, name, scene, frame, track, **flags):
        """A clip that covers exactly frame `frame` (from half a frame before
        to half a frame after)."""
        return self.clip(name, scene, (frame - 0.5) * FRAME, FRAME, track, **flags)

    def self_lit(self, name, colour):
        """A Solid Material that shows exactly `colour`: no base colour to
        light, only the self-lit part."""
        return self.keep(self.doc.solid_material(self.solid, name, colour=(0, 0, 0, 1), emissive=colour + (1,)))

    def finish(self, bpm=135.0):
        d = self.doc
        properties = d.node("Properties", "tempo", BPM=bpm)
        movie = d.node("Movie", "movie", clips=self.clips)
        graph = d.node("Graph", "test production", nodes=self.nodes + [properties, movie])
        d.node("Document", "test production", graphs=[graph], movie=movie, properties=properties)
        return d


def build():
    p = Production()
    d = p.doc
    third = 1.0 / 3.0

    # Frame 0: one clip per track.
    left = p.scene("red third", [p.flat("red third", (-1, -1, -third, 1), (0.8, 0.1, 0.1, 1))])
    middle = p.scene("green third", [p.flat("green third", (-third, -1, third, 1), (0.1, 0.7, 0.1, 1))])
    earlier = p.scene("blue third", [p.flat("blue third", (third, -1, 1, 1), (0.1, 0.2, 0.8, 1))])
    later = p.scene("yellow third", [p.flat("yellow third", (third, -1, 1, 1), (0.8, 0.8, 0.1, 1))])
    p.frame_clip("track 0", left, 0, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.frame_clip("track 12", middle, 0, 12)
    p.clip("track 2 earlier", earlier, -1.0 * FRAME, 1.5 * FRAME, 2)
    p.clip("track 2 later", later, -0.5 * FRAME, 1.5 * FRAME, 2)

    # Frame 1: the same over-bright bar before and after post-processing.
    bright = (4.0, 4.0, 4.0, 1.0)
    before = p.scene("bar before", [p.flat("bar before", (-0.6, -0.2, -0.4, 0.2), bright)])
    after = p.scene("bar after", [p.flat("bar after", (0.4, -0.2, 0.6, 0.2), bright)])
    p.frame_clip("before postprocess", before, 1, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.frame_clip("after postprocess", after, 1, 1, After_postprocess=1)

    # Frame 2: the square buffer, filled by one clip and shown by the next.
    into_square = p.scene("into square", [p.flat("square half", (-1, -1, 0, 1), (0.9, 0.5, 0.1, 1))])
    show_square = p.scene("show square", [p.flat("square screen", (-1, -1, 1, 1), fragment=SHOW_SQUARE)])
    p.frame_clip("render to square", into_square, 2, 0, Clear_color_buffer=1, Clear_depth_buffer=1,
                 Target_square_buffer=1)
    p.frame_clip("show the square", show_square, 2, 1, Clear_color_buffer=1, Clear_depth_buffer=1)

    # Frame 3: the secondary buffer, copied from the frame drawn so far.
    red_half = p.scene("red half", [p.flat("red half", (-1, -1, 0, 1), (0.8, 0.1, 0.1, 1))])
    mirror = p.scene("mirror", [p.flat("mirror", (0, -1, 1, 1), fragment=MIRROR_SECONDARY)])
    p.frame_clip("paint the left half", red_half, 3, 0, Clear_color_buffer=1, Clear_depth_buffer=1)
    p.frame_clip("mirror the copy", mirror, 3, 1, Copy_to_secondary_buffer=1)

    # Frame 4: transforms. The camera looks at the origin from 20 units
    # down +Z; the cubes are self-lit, so they show their colour exactly.
    unit = p.keep(d.node("Cube", "unit cube", SizeX=1.0, SizeY=1.0, SizeZ=1.0))
    half = p.keep(d.node("Cube", "half cube", SizeX=0.5, SizeY=0.5, SizeZ=0.5))
    red = p.self_lit("red", (0.8, 0.1, 0.1))
    green = p.self_lit("green", (0.1, 0.7, 0.1))
    blue = p.self_lit("blue", (0.1, 0.2, 0.8))
    moved = p.keep(d.node("Drawable", "moved", Mesh=unit, Material=red, Move=(-6.0, 2.0, 0.0)))
    child = p.keep(d.node("Drawable", "carried", Mesh=unit, Material=green, Move=(0.0, 3.0, 0.0)))
    parent = p.keep(d.node("Drawable", "turned parent", Children=[child], Move=(6.0, 0.0, 0.0),
                           Rotate=(0.0, 0.0, math.pi / 2)))
    scaled = p.keep(d.node("Drawable", "scaled", Mesh=half, Material=blue, Move=(0.0, -4.0, 0.0), Scale=1.0))
    front = p.keep(d.node("Camera", "front camera", Distance=20.0))
    cubes = p.scene("transforms", [moved, parent, scaled], front)
    p.frame_clip("transforms", cubes, 4, 0, Clear_color_buffer=1, Clear_depth_buffer=1)

    # Frame 5: a box 4 units over a floor, the light falling at 45 degrees
    # towards +X; the camera looks straight down at (2, 0, 0) from 30 units.
    grey = p.keep(d.solid_material(p.solid, "grey", colour=(0.6, 0.6, 0.6, 1)))
    slab = p.keep(d.node("Cube", "floor slab", SizeX=10.0, SizeY=0.1, SizeZ=10.0))
    box = p.keep(d.node("Cube", "box", SizeX=1.5, SizeY=1.5, SizeZ=1.5))
    floor = p.keep(d.node("Drawable", "floor", Mesh=slab, Material=grey))
    raised = p.keep(d.node("Drawable", "raised box", Mesh=box, Material=grey, Move=(0.0, 4.0, 0.0)))
    above = p.keep(d.node("Camera", "camera above", Distance=30.0, Target=(2.0, 0.0, 0.0),
                          Orientation=(math.pi / 2, 0.0, 0.0)))
    lit = p.scene("shadows", [floor, raised], above, **{"Skylight direction": (1.0, -1.0, 0.0),
                                                       "Ambient factor": 0.2})
    p.frame_clip("shadows", lit, 5, 0, Clear_color_buffer=1, Clear_depth_buffer=1)

    # Frames 5 and 6: a spline of clip time colours the bottom-left corner.
    # Frame 6 has nothing else: its track-0 clip only clears.
    ramp = p.keep(d.spline("ramp", base=[key(0.0, 0.0, linear=True), key(0.05, 1.0, linear=True)]))
    ramp_colour = p.keep(d.node("Floats To Vec4", "ramp colour", X=ramp, Y=0.0, Z=0.0, W=1.0))
    corner = p.scene("corner", [p.flat("corner", (-1, -1, -0.6, -0.6), ramp_colour)])
    p.clip("spline corner", corner, 4.5 * FRAME, 2 * FRAME, 3)
    p.frame_clip("clear only", None, 6, 0, Clear_color_buffer=1, Clear_depth_buffer=1)

    return p.finish()


def loading():
    d = LumoDocument()
    movie = d.node("Movie", "loading movie")
    d.node("Document", "loading", movie=movie)
    return d


def write_folder(files, usage):
    """The production scripts' command line, FOLDER: writes each of `files`
    (file name -> a function that writes a path) into it."""
    if len(sys.argv) != 2:
        sys.stderr.write(usage + "\n")
        return 2
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, write in files.items():
        write(os.path.join(folder, name))
    return 0


def main():
    return write_folder({"demo.lumo": lambda path: build().write(path),
                         "loading.lumo": lambda path: loading().write(path)}, __doc__.split("\n\n")[-1])


if __name__ == "__main__":
    sys.exit(main())
