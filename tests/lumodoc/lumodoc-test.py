#!/usr/bin/env python3
"""The Python builder lumodoc: the documents it writes load in `lumo
validate` without an error or a warning, for each of its helpers, and it
refuses what the engine would not take.

Usage: lumodoc-test.py LUMO   (the lumo tool)"""
import base64
import json
import os
import runpy
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "lumodoc"))
import lumodoc  # noqa: E402
from lumodoc import LumoDocument, Slot, key, quad, F, V3  # noqa: E402

LUMO = None
STUBS = os.path.join(ROOT, "engine", "main")

PARAM_STUB = """:name "test/params"
:returns vec4
:param float amount
:param vec2 offset
:param vec3 tint
:param vec4 base
:param sampler2D map
:input vec2 vTexCoord

SHADER
{
  return base * amount + vec4(tint, 0.0) + texture(map, vTexCoord + offset);
}
"""


def scene_around(doc, drawables, clips_before=()):
    """A finished production showing `drawables` for 8 beats."""
    scene = doc.node("Scene", "scene", Drawables=list(drawables), Camera=doc.node("Camera", "camera", Distance=10.0))
    clip = doc.node("Clip", "clip", scene=scene, Clip_Length=8.0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0)
    doc.production(list(clips_before) + [clip], bpm=120)
    return doc


def values_and_splines():
    d = LumoDocument()
    ramp = d.spline("ramp", base=[key(0, 0, linear=True), key(8, 1)], noise=[key(0, 0.1)],
                    beat_spike_frequency=[key(0, 1)], beat_spike_intensity=[key(0, 0.5)],
                    beat_quantizer=[key(0, 0), key(8, 2, breakpoint=True)])
    ramp.set(Noise_enabled=1.0, Beat_spike_enabled=1.0, Quantizer_freq=0.5)
    size = d.node("MAdd", "size", A=ramp, B=d.float(2), C=Slot(ramp, 0.5))
    box = d.node("Cube", "box", SizeX=size, SizeY=d.node("Float To Float", "copy", X=size), SizeZ=1)
    colour = d.node("Floats To Vec4", "colour", X=ramp, Y=0.5, Z=d.node("Global Time", "clock"), W=1)
    paint = d.node("Solid Material", "paint", colour=colour, emissive=d.vec4(0.1, 0, 0, 1))
    turn = d.node("Floats To Vec3", "turn", X=0, Y=d.node("Scene Time", "scene clock"), Z=0)
    return scene_around(d, [d.node("Drawable", "box", Mesh=box, Material=paint, Rotate=turn, Move=d.vec3(0, 1, 0))])


def textures_and_meshes():
    d = LumoDocument()
    drawables = []
    with open(os.path.join(STUBS, "material/solid/solidPass-fragment.shader"), encoding="utf-8") as f:
        fragment = f.read()
    for i, kind in enumerate(("RGBA8", "RGBA16", "RGBA16F", "RGBA32F")):
        pixels = [[(x / 3, y / 3, 0.5, 1) for x in range(4)] for y in range(2)]
        texture = d.texture(4, 2, pixels, kind, name=kind)
        paint = d.solid_material(fragment, kind, colour=(1, 1, 1, 1), colourMap=texture)
        drawables.append(d.node("Drawable", "tile %s" % kind, Mesh=d.node("Cube", "cube %s" % kind, SizeX=0.5,
                                                                        SizeY=0.5, SizeZ=0.5),
                                Material=paint, Move=(i * 2.0, 0, 0)))
    plain = d.node("Solid Material", "plain", colour=(1, 1, 1, 1))
    # A mesh without indices: one triangle with positions and normals (format 5).
    triangle = d.mesh(5, [0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1], 6, name="triangle")
    # And one with positions and texture coordinates, indexed (format 3).
    vertices, indices = quad(-1, -1, 0, 0)
    square = d.mesh(3, vertices, 5, indices, name="square")
    for mesh in (triangle, square, d.node("HalfCube", "half")):
        drawables.append(d.node("Drawable", mesh.entry["name"], Mesh=mesh, Material=plain))
    return scene_around(d, drawables)


def stubs_passes_and_overlay():
    d = LumoDocument()
    params = d.stub(PARAM_STUB, "params")
    params.set(amount=0.5, offset=(0.1, 0.2), tint=d.vec3(1, 0, 0), base=(0, 0, 1, 1),
               map=d.text_texture("OK 42!", 80, 16, scale=2, name="words"))
    colour = d.library_stub("general/colour", "colour", folder=STUBS)
    colour["colour"] = params
    vertex = d.library_stub("postprocess/fullscreen-vertex", folder=STUBS)
    fragment = d.library_stub("general/fullscreen-colour", folder=STUBS)
    fragment.set(colour=colour)
    overlay_pass = d.node("Pass", "overlay", Vertex_shader=vertex, Fragment_shader=fragment, Face_mode=0.5)
    material = d.node("Material", "overlay", Solid_Pass=overlay_pass)
    vertices, indices = quad(-0.5, -0.5, 0.5, 0.5)
    drawable = d.node("Drawable", "overlay", Mesh=d.mesh(3, vertices, 5, indices), Material=material)
    return scene_around(d, [drawable])


def ghosts():
    d = LumoDocument()
    height = d.node("MAdd", "height", A=Slot(default=1.0, ghost=True), B=2.0, C=0.0)
    box = d.node("Cube", "box", SizeX=1, SizeY=height, SizeZ=1)
    paint = d.node("Solid Material", "paint", colour=(1, 1, 1, 1))
    pillar = d.node("Drawable", "pillar", Mesh=box, Material=paint, Move=Slot(default=(0, 0, 0), ghost=True))
    copies = [d.ghost(pillar, "copy %d" % i, exposed={"Move": (V3, (0, 0, 0)), "A": (F, 1.0)},
                      Move=d.vec3(3 * i, 0, 0), A=d.float(i + 1)) for i in range(1, 3)]
    return scene_around(d, [pillar] + copies)


def two_clips_after_postprocess():
    d = LumoDocument()
    paint = d.node("Solid Material", "paint", colour=(1, 0.5, 0, 1))
    scene = d.node("Scene", "first", Drawables=[d.node("Drawable", "box", Mesh=d.node("Cube", "cube", SizeX=1,
                                                                                    SizeY=1, SizeZ=1),
                                                      Material=paint)], Camera=d.node("Camera", "camera"))
    first = d.node("Clip", "first", scene=scene, Clip_Length=4.0, Track=1.0, After_postprocess=1.0,
                   Copy_to_secondary_buffer=1.0, Target_square_buffer=0.0)
    return scene_around(d, [], clips_before=[first])


def reference_script():
    """The functions of scripts/make-reference.py."""
    return types.SimpleNamespace(**runpy.run_path(os.path.join(ROOT, "scripts", "make-reference.py")))


DOCUMENTS = [values_and_splines, textures_and_meshes, stubs_passes_and_overlay, ghosts, two_clips_after_postprocess]


class WrittenDocumentsLoad(unittest.TestCase):
    def test_every_helper_writes_a_document_that_validates(self):
        with tempfile.TemporaryDirectory() as folder:
            for build in DOCUMENTS:
                with self.subTest(document=build.__name__):
                    path = os.path.join(folder, build.__name__ + ".lumo")
                    build().write(path)
                    run = subprocess.run([LUMO, "validate", path], cwd=ROOT, stdout=subprocess.PIPE,
                                         stderr=subprocess.STDOUT, text=True)
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertIn(" 0 errors, 0 warnings", run.stdout)


class ClassTableFollowsTheEngine(unittest.TestCase):
    """The check that keeps lumodoc's class table and the engine's registry
    together notices each way they can part."""

    def test_a_changed_default_a_new_class_and_a_lost_slot_are_caught(self):
        script = reference_script()
        reference = script.ask_lumo(LUMO)
        problems = []
        script.check_lumodoc(reference, problems)
        self.assertEqual(problems, [])
        classes = {c["name"]: c for c in reference["classes"]}
        cases = [
            ("Distance", lambda: next(s for s in classes["Camera"]["slots"]
                                      if s["name"] == "Distance").update(default=51.0)),
            ("Wobble", lambda: reference["classes"].append({"name": "Wobble", "value": None, "slots": []})),
            ("Instances", lambda: classes["Drawable"]["slots"].pop()),
            ("rim", lambda: classes["Solid Material"]["slots"].append(
                {"name": "rim", "kind": "value", "type": "vec4", "default": [0, 0, 0, 0], "stub": True})),
        ]
        for word, change in cases:
            with self.subTest(change=word):
                change()
                problems = []
                script.check_lumodoc(reference, problems)
                self.assertTrue(any(word in p for p in problems), problems)


class PackageFollowsLumo(unittest.TestCase):
    def test_the_package_has_lumos_version(self):
        # Python 3.11's tomllib would read the file; the line is enough and
        # runs on older Pythons too.
        with open(os.path.join(ROOT, "lumodoc", "pyproject.toml"), encoding="utf-8") as f:
            version = next(line.split("=")[1].strip().strip('"') for line in f if line.startswith("version"))
        run = subprocess.run([LUMO, "--version"], stdout=subprocess.PIPE, text=True, check=True)
        self.assertEqual(run.stdout.strip(), "lumo " + version)


class Refusals(unittest.TestCase):
    def test_unknown_class_and_slot_are_refused(self):
        d = LumoDocument()
        with self.assertRaisesRegex(ValueError, "Kamera"):
            d.node("Kamera")
        camera = d.node("Camera")
        with self.assertRaisesRegex(KeyError, "Distanse"):
            camera["Distanse"] = 1
        # A stub's slots are those of its text.
        stub = d.stub(PARAM_STUB)
        stub["amount"] = 1
        with self.assertRaises(KeyError):
            stub["colour"] = (1, 1, 1, 1)

    def test_text_that_does_not_fit_or_has_unknown_characters_is_refused(self):
        d = LumoDocument()
        with self.assertRaisesRegex(ValueError, "takes 59 x 7"):
            d.text_texture("TOO WIDE!!", 58, 7)
        with self.assertRaisesRegex(ValueError, "'~'"):
            d.text_texture("A~B", 64, 8)


class Format(unittest.TestCase):
    def test_connections_carry_the_class_default_and_multi_slots_keep_their_order(self):
        d = LumoDocument()
        spline = d.spline("s")
        camera = d.node("Camera", "c", Distance=spline, Target=(1, 2, 3))
        a, b = d.node("Drawable", "a"), d.node("Drawable", "b")
        scene = d.node("Scene", "scene", Drawables=[b, a], Camera=camera)
        nodes = json.loads(d.text())["nodes"]
        self.assertEqual(nodes[1]["slots"]["Distance"], {"connect": spline.id, "default": 50.0})
        self.assertEqual(nodes[1]["slots"]["Target"], {"default": {"x": 1.0, "y": 2.0, "z": 3.0}})
        self.assertEqual(nodes[4]["slots"]["Drawables"], {"connect": [b.id, a.id]})
        self.assertEqual(nodes[4]["slots"]["Camera"], {"connect": camera.id})
        self.assertEqual(scene.id, nodes[4]["id"])

    def test_texture_pixels_are_packed_blue_green_red_alpha(self):
        d = LumoDocument()
        d.texture(1, 1, [[(0.0, 0.5, 1.0, 1.0)]], "RGBA8")
        d.texture(1, 1, [[(1.0, 0.0, 0.0, 0.5)]], "RGBA16F")
        nodes = json.loads(d.text())["nodes"]
        self.assertEqual(base64.b64decode(nodes[0]["base64"]), bytes([0, 128, 255, 255]))
        self.assertEqual(base64.b64decode(nodes[1]["base64"]), bytes.fromhex("003c000000000038"))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__.split("\n\n")[-1])
    LUMO = os.path.abspath(sys.argv.pop(1))
    unittest.main()
