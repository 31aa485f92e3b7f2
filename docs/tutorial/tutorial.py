#!/usr/bin/env python3
"""The tutorial production of the manual (docs/tutorial.md), built step by
step: build(n) is the production after step n, and each step only adds to
the one before it.

  1  a cube turning on the beat
  2  a camera that circles and closes in, over a floor
  3  solid materials: a coloured, glossy cube and a textured floor
  4  a spline driving a colour: the cube glows on every beat
  5  a second clip: a ring of cubes from beat 32
  6  a title laid over the finished picture, after post-processing

The player also needs a loading screen: build_loading() writes loading.lumo.

Usage: tutorial.py [--check] [--pictures LUMO]
  (no option)       write step-1.lumo ... step-6.lumo and loading.lumo
                    beside this script, and each step's code into
                    docs/tutorial.md
  --check           write nothing; exit 1 when a document is out of date
  --pictures LUMO   also render each step's picture, step-N.png (480 x 270),
                    with the lumo tool LUMO (and djpeg, which
                    scripts/install-deps.sh installs)
"""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import textwrap
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
from lumodoc import LumoDocument, key, quad, write_files  # noqa: E402

STUBS = os.path.join(ROOT, "engine", "main")
STEPS = 6
# The beat each step's picture shows.
PICTURE_AT = {1: 5.0, 2: 20.0, 3: 20.0, 4: 24.0, 5: 44.0, 6: 6.0}


def build(step):
    doc = LumoDocument()

    # --- Step 1: a cube turning on the beat ------------------------------
    # The cube: a mesh, a material (a Solid Material needs at least its
    # colour) and a drawable that puts the two in the scene.
    box = doc.node("Cube", "box", SizeX=8, SizeY=8, SizeZ=8)
    paint = doc.node("Solid Material", "paint", colour=(0.8, 0.8, 0.8, 1))
    # An eighth of a turn on every beat: the quantizer samples the
    # beat_quantizer curve once a beat (Quantizer freq 1), so the angle
    # steps instead of gliding.
    turn = doc.spline("turn", beat_quantizer=[key(0, 0, linear=True), key(64, 64 * math.pi / 4)])
    turn["Quantizer freq"] = 1.0
    angles = doc.node("Floats To Vec3", "cube angles", X=0.4, Y=turn, Z=0.0)
    cube = doc.node("Drawable", "cube", Mesh=box, Material=paint, Rotate=angles)
    # A scene draws nothing without a camera; this one keeps its defaults:
    # 50 units in front of the origin, looking at it. The sky light shines
    # down at a slant, from behind the camera.
    camera = doc.node("Camera", "camera")
    scene = doc.node("Scene", "cube scene", Drawables=[cube], Camera=camera, Skylight_direction=(0.3, -1.0, -0.4))
    # The clip shows the scene from beat 0 for 32 beats, on track 0, on a
    # cleared screen.
    clip = doc.node("Clip", "cube clip", scene=scene, Start_time=0.0, Clip_Length=32.0, Track=0.0,
                    Clear_color_buffer=1.0, Clear_depth_buffer=1.0)
    clips = [clip]

    # --- Step 2: a camera ------------------------------------------------
    if step >= 2:
        # A floor under the cube, so that the camera's move shows (and the
        # cube's shadow falls on something).
        slab = doc.node("Cube", "slab", SizeX=40, SizeY=0.5, SizeZ=40)
        stone = doc.node("Solid Material", "stone", colour=(0.5, 0.5, 0.55, 1))
        floor = doc.node("Drawable", "floor", Mesh=slab, Material=stone, Move=(0, -12, 0))
        scene["Drawables"] = [cube, floor]
        # Circle a quarter turn round the cube while closing in from 70
        # units to 40, looking down a little.
        yaw = doc.spline("camera yaw", base=[key(0, -0.8), key(32, 0.8)])
        orbit = doc.node("Floats To Vec3", "camera orbit", X=0.45, Y=yaw, Z=0.0)
        distance = doc.spline("camera distance", base=[key(0, 70), key(32, 40)])
        camera.set(Orientation=orbit, Distance=distance, Target=(0, -2, 0))

    # --- Step 3: solid materials -----------------------------------------
    if step >= 3:
        # The cube turns orange and glossy, with a light rim.
        paint.set(colour=(1.0, 0.45, 0.1, 1), specular=0.8, glossiness=0.7, rim=0.5)
        # The floor gets a checker texture (8 x 8 squares, 64 x 64 pixels; texture
        # rows are (blue, green, red, alpha) from 0 to 1).
        checker = [[(0.9, 0.9, 0.9, 1) if (x // 8 + y // 8) % 2 else (0.35, 0.35, 0.4, 1) for x in range(64)]
                   for y in range(64)]
        tiles = doc.texture(64, 64, checker, name="checker")
        stone.set(colour=(1, 1, 1, 1), colourMap=tiles, specular=0.2, glossiness=0.3)

    # --- Step 4: a spline driving a colour -------------------------------
    if step >= 4:
        # A spline that is 0 except for a spike on every beat (frequency 1),
        # as high as the intensity keys say: rising from 0.5 to 2 over the
        # clip. Values above 1 glow after post-processing.
        glow = doc.spline("glow", beat_spike_frequency=[key(0, 1.0)],
                          beat_spike_intensity=[key(0, 0.5), key(32, 2.0)])
        glow.set(Beat_spike_enabled=1.0, Beat_spike_length=0.6, Beat_spike_easing=2.0)
        # The glow drives the red and (less) the green of the cube's
        # self-lit colour.
        green = doc.node("MAdd", "glow green", A=glow, B=0.4, C=0.0)
        ember = doc.node("Floats To Vec4", "ember", X=glow, Y=green, Z=0.0, W=1.0)
        paint["emissive"] = ember

    # --- Step 5: a second clip -------------------------------------------
    if step >= 5:
        # Eight cubes on a ring: children of one drawable that turns, so
        # they move with it. Scale -1.5 makes each a third of the size.
        ring = []
        for i in range(8):
            a = i * math.pi / 4
            ring.append(doc.node("Drawable", "ring cube %d" % i, Mesh=box, Material=paint, Scale=-1.5,
                                 Move=(20 * math.cos(a), 0, 20 * math.sin(a)), Rotate=(0, -a, 0)))
        spin = doc.spline("ring spin", base=[key(0, 0, linear=True), key(32, 2 * math.pi)])
        ring_turn = doc.node("Floats To Vec3", "ring turn", X=0.0, Y=spin, Z=0.0)
        carousel = doc.node("Drawable", "carousel", Children=ring, Rotate=ring_turn)
        high = doc.node("Camera", "high camera", Distance=60.0, Orientation=(0.7, 0, 0))
        ring_scene = doc.node("Scene", "ring scene", Drawables=[carousel, floor], Camera=high,
                              Skylight_direction=(0.3, -1.0, -0.4))
        # From beat 32, after the first clip, on the same track. Its splines
        # start again from 0 at beat 32: they follow the clip's own time.
        clips.append(doc.node("Clip", "ring clip", scene=ring_scene, Start_time=32.0, Clip_Length=32.0,
                              Track=0.0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0))

    # --- Step 6: a title after post-processing ---------------------------
    if step >= 6:
        # The words as a texture, drawn by a full-screen pass on a quad in
        # the upper part of the screen. The library stub general/
        # fullscreen-colour multiplies the picture with `colour`, whose alpha
        # fades the title in and out.
        words = doc.text_texture("LUMO TUTORIAL", 256, 32, scale=2, name="title words")
        fade = doc.spline("title fade", base=[key(0, 0, linear=True), key(2, 1, linear=True),
                                              key(10, 1, linear=True), key(14, 0)])
        tint = doc.node("Floats To Vec4", "title tint", X=1.0, Y=0.9, Z=0.7, W=fade)
        vertex = doc.library_stub("postprocess/fullscreen-vertex", "title vertex", folder=STUBS)
        fragment = doc.library_stub("general/fullscreen-colour", "title fragment", folder=STUBS)
        fragment.set(picture=words, colour=tint)
        # Face mode 0.5: no culling; Blending 0: alpha blending.
        title_pass = doc.node("Pass", "title pass", Vertex_shader=vertex, Fragment_shader=fragment,
                              Face_mode=0.5, Blending=0.0)
        title_material = doc.node("Material", "title material", Solid_Pass=title_pass)
        vertices, indices = quad(-0.8, 0.4, 0.8, 0.756)
        panel = doc.mesh(3, vertices, 5, indices, name="title quad")
        title = doc.node("Drawable", "title", Mesh=panel, Material=title_material)
        title_scene = doc.node("Scene", "title scene", Drawables=[title], Camera=doc.node("Camera", "title camera"))
        # Track 7, "After postprocess": drawn onto the finished frame, so the
        # glow and blur of post-processing leave the letters sharp.
        clips.append(doc.node("Clip", "title clip", scene=title_scene, Start_time=2.0, Clip_Length=14.0,
                              Track=7.0, After_postprocess=1.0))

    doc.production(clips, bpm=135, name="tutorial")
    return doc


def step_code(step):
    """The code of one step as docs/tutorial.md shows it: the lines below the
    step's heading in build(), as they read when written one after another."""
    with open(os.path.abspath(__file__), encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, line in enumerate(lines) if line.strip().startswith("# --- Step %d:" % step)) + 1
    end = next(i for i in range(start, len(lines))
               if lines[i].strip().startswith("# --- Step") or lines[i].strip().startswith("doc.production("))
    code = [line for line in lines[start:end] if line.strip() != "if step >= %d:" % step]
    while code and not code[-1].strip():
        code.pop()
    return textwrap.dedent("\n".join(code)) + "\n"


def manual_text():
    """docs/tutorial.md with the code of every step between its markers."""
    path = os.path.join(ROOT, "docs", "tutorial.md")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for step in range(1, STEPS + 1):
        begin = "<!-- BEGIN GENERATED by docs/tutorial/tutorial.py: step %d -->" % step
        start = text.index(begin) + len(begin)
        end = text.index("<!-- END GENERATED -->", start)
        text = text[:start] + "\n```python\n" + step_code(step) + "```\n" + text[end:]
    return path, text


def build_loading():
    """The loading screen the player shows while it loads a step: the word
    LOADING, grey on black, with the same overlay as step 6's title."""
    doc = LumoDocument()
    words = doc.text_texture("LOADING", 128, 16, scale=1, name="loading words")
    vertex = doc.library_stub("postprocess/fullscreen-vertex", "loading vertex", folder=STUBS)
    fragment = doc.library_stub("general/fullscreen-colour", "loading fragment", folder=STUBS)
    fragment.set(picture=words, colour=(0.7, 0.7, 0.7, 1))
    loading_pass = doc.node("Pass", "loading pass", Vertex_shader=vertex, Fragment_shader=fragment, Face_mode=0.5)
    vertices, indices = quad(-0.4, -0.1, 0.4, 0.1)
    text = doc.node("Drawable", "loading text", Mesh=doc.mesh(3, vertices, 5, indices, name="loading quad"),
                    Material=doc.node("Material", "loading material", Solid_Pass=loading_pass))
    scene = doc.node("Scene", "loading scene", Drawables=[text], Camera=doc.node("Camera", "loading camera"))
    clip = doc.node("Clip", "loading clip", scene=scene, Clip_Length=1.0, Clear_color_buffer=1.0,
                    Clear_depth_buffer=1.0, After_postprocess=1.0)
    doc.production([clip], name="loading")
    return doc


def picture(lumo, step, path):
    """Renders step `step` at its picture's beat into `path` (PNG)."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([lumo, "render", "--size", "480x270", "--at", str(PICTURE_AT[step]), "--out", folder,
                        os.path.join(HERE, "step-%d.lumo" % step)], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        frame = os.path.join(folder, "frame-%08.3f.jpeg" % PICTURE_AT[step])
        ppm = subprocess.run(["djpeg", "-pnm", frame], check=True, stdout=subprocess.PIPE).stdout
    write_png(path, ppm)


def write_png(path, ppm):
    """Writes a binary PPM picture (djpeg's output) as an RGB PNG file."""
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
    if not header:
        raise ValueError("not an 8-bit binary PPM picture")
    width, height, pixels = int(header.group(1)), int(header.group(2)), ppm[header.end():]
    rows = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(path + ".partial", "wb") as f:
        f.write(png)
    os.replace(path + ".partial", path)


def main():
    args = sys.argv[1:]
    outputs = [(os.path.join(HERE, "step-%d.lumo" % step), build(step).text()) for step in range(1, STEPS + 1)]
    outputs += [(os.path.join(HERE, "loading.lumo"), build_loading().text()), manual_text()]
    stale = write_files(outputs, "--check" in args, "docs/tutorial/tutorial.py")
    if "--pictures" in args and not stale:
        lumo = os.path.abspath(args[args.index("--pictures") + 1])
        for step in range(1, STEPS + 1):
            picture(lumo, step, os.path.join(HERE, "step-%d.png" % step))
            print("rendered", os.path.join(HERE, "step-%d.png" % step))
    if stale:
        sys.exit(1)


if __name__ == "__main__":
    main()
