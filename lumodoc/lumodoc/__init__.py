"""lumodoc: a small builder for ".lumo" documents, used by the production
scripts (the sample production, the tutorial, the tests' productions). The
manual describes it in docs/reference/lumodoc.md.

    doc = LumoDocument()
    ramp = doc.node("Float Spline", "ramp", base=[key(0, 0), key(4, 1)])
    cube = doc.node("Cube", "box", SizeX=1, SizeY=ramp, SizeZ=1)
    doc.write("demo.lumo")

Slot arguments take a constant (the slot's default), another node (a
connection; the class's default is written beside it, as the format asks),
a list of nodes (a multi slot) or a Slot(...) for anything more. Stub and
Solid Material parameter slots are typed from the stub text.

CLASS_SLOTS is checked against the engine's class registry by
scripts/make-reference.py --check (a test), so the two cannot drift.
"""
import base64
import json
import os
import re
import struct

F, V2, V3, V4, S, NODE, MULTI, TEX = "f", "v2", "v3", "v4", "s", "n", "m", "t"

CLASS_SLOTS = {
    "Document": {"graphs": (MULTI,), "movie": (NODE,), "properties": (NODE,)},
    "Graph": {"nodes": (MULTI,)},
    "Properties": {"BPM": (F, 135.0)},
    "Float Spline": {"Noise enabled": (F, 0.0), "Noise velocity": (F, 20.0), "Beat spike enabled": (F, 0.0),
                     "Beat spike length": (F, 0.5), "Beat spike easing": (F, 1.0), "Quantizer freq": (F, 0.0)},
    "Float To Float": {"X": (F, 0.0)},
    "Floats To Vec3": {"X": (F, 0.0), "Y": (F, 0.0), "Z": (F, 0.0)},
    "Floats To Vec4": {"X": (F, 0.0), "Y": (F, 0.0), "Z": (F, 0.0), "W": (F, 0.0)},
    "MAdd": {"A": (F, 1.0), "B": (F, 1.0), "C": (F, 0.0)},
    "Cube": {"SizeX": (F, 0.0), "SizeY": (F, 0.0), "SizeZ": (F, 0.0)},
    "Camera": {"Field of view": (F, 1.0471976), "Far Z": (F, 1000.0), "Near Z": (F, 1.0), "Distance": (F, 50.0),
               "Target": (V3, (0, 0, 0)), "Orientation": (V3, (0, 0, 0)), "Shake": (F, 0.0),
               "ShakeTime": (F, 0.0), "ShakeSpeed": (F, 0.0)},
    "Drawable": {"Mesh": (NODE,), "Material": (NODE,), "Children": (MULTI,), "Move": (V3, (0, 0, 0)),
                 "Rotate": (V3, (0, 0, 0)), "Scale": (F, 0.0), "Instances": (F, 1.0)},
    "Scene": {"Drawables": (MULTI,), "Camera": (NODE,), "Shadow map size": (V3, (30, 30, 50)),
              "Skylight direction": (V3, (0.5, 0.5, 0.5)), "Skylight color": (V3, (1, 1, 1)),
              "Ambient factor": (F, 0.2), "Shadow spread": (F, 10.0), "Sample spread": (F, 5.0),
              "DOF enabled": (F, 0.0), "DOF focus distance": (F, 50.0), "DOF blur": (F, 10.0),
              "Disable Z prepass": (F, 0.0)},
    "Clip": {"scene": (NODE,), "Start time": (F, 0.0), "Clip Length": (F, 0.0), "Track": (F, 0.0),
             "Clear color buffer": (F, 0.0), "Clear depth buffer": (F, 0.0), "Copy to secondary buffer": (F, 0.0),
             "Target square buffer": (F, 0.0), "After postprocess": (F, 0.0)},
    "Movie": {"clips": (MULTI,)},
    "Pass": {"Vertex shader": (NODE,), "Fragment shader": (NODE,), "Face mode": (F, 0.0), "Blending": (F, 0.0)},
    "Material": {"Solid Pass": (NODE,), "Shadow Pass": (NODE,), "Z Postpass": (NODE,)},
    "ghost": {"Original": (NODE,)},
    # Classes without slots: constants (their "value" payload), data nodes and clocks.
    "Float": {}, "Vec2": {}, "Vec3": {}, "Vec4": {}, "Uint": {}, "Matrix": {}, "String": {},
    "Texture": {}, "Static Mesh": {}, "HalfCube": {}, "Global Time": {}, "Scene Time": {},
    # A Stub's slots are the parameters of its text (see stub_params).
    "Stub": {},
    # The parameters of the library's material/solid/solidPass-fragment.
    "Solid Material": {"colour": (V4, (0, 0, 0, 0)), "colourMap": (TEX,), "emissive": (V4, (0, 0, 0, 0)),
                       "specular": (F, 0.0), "glossiness": (F, 0.0), "rim": (F, 0.0)},
}
GLSL_KINDS = {"float": (F, 0.0), "vec2": (V2, (0, 0)), "vec3": (V3, (0, 0, 0)), "vec4": (V4, (0, 0, 0, 0)),
              "sampler2D": (TEX,), "sampler2DMS": (TEX,)}


def stub_params(text):
    """The parameter slots a stub text gives its node: name -> kind."""
    params = {}
    for match in re.finditer(r"^:param\s+(\w+)\s+(\w+)", text, re.M):
        params[match.group(2)] = GLSL_KINDS.get(match.group(1), (NODE,))
    return params


def quad(x0=-1.0, y0=-1.0, x1=1.0, y1=1.0, screen_uv=False):
    """A flat quad from (x0, y0) to (x1, y1) in screen coordinates (-1..1,
    the whole screen by default), for meshes of format 3 (position and
    texture coordinate), both windings (no culling needed). Its texture is
    spread over it, or with `screen_uv` its texture coordinates are those of
    its place on the screen (0..1 across the whole target).
    Returns (vertices, indices)."""
    vertices = []
    for corner, (x, y) in enumerate([(x0, y0), (x1, y0), (x0, y1), (x1, y1)]):
        u, v = ((x + 1) / 2, (y + 1) / 2) if screen_uv else (corner % 2, corner // 2)
        vertices += [x, y, 0, u, v]
    return vertices, [0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1]


def key(time, value, linear=False, autotangent=True, breakpoint=False):
    return {"time": time, "value": value, "autotangent": autotangent, "breakpoint": breakpoint, "linear": linear}


class Slot:
    """A slot object written in full: a connection, a default and/or the ghost flag."""

    def __init__(self, connect=None, default=None, ghost=None):
        self.connect, self.default, self.ghost = connect, default, ghost


class Node:
    def __init__(self, document, cls, entry, slots):
        self.document, self.cls, self.entry, self.slot_kinds = document, cls, entry, slots

    @property
    def id(self):
        return self.entry["id"]

    def set(self, **slots):
        for name, value in slots.items():
            self[name.replace("_", " ")] = value
        return self

    def __setitem__(self, name, value):
        kind = self.slot_kinds.get(name)
        if kind is None:
            raise KeyError("%s %r has no slot %r" % (self.cls, self.entry.get("name"), name))
        slot = value if isinstance(value, Slot) else (
            Slot(connect=value) if isinstance(value, (Node, list)) else Slot(default=value))
        obj = {}
        if slot.ghost is not None:
            obj["ghost"] = slot.ghost
        if slot.connect is not None:
            if kind[0] == MULTI:
                obj["connect"] = [n.id for n in slot.connect]
            else:
                obj["connect"] = slot.connect.id
        if kind[0] in (F, V2, V3, V4, S):
            default = slot.default if slot.default is not None else kind[1]
            obj["default"] = encode_value(kind[0], default)
        self.entry.setdefault("slots", {})[name] = obj


def encode_value(kind, value):
    if kind == F:
        return float(value)
    if kind == S:
        return str(value)
    names = "xyzw"
    return {names[i]: float(v) for i, v in enumerate(value)}


class LumoDocument:
    def __init__(self):
        self.entries = []
        self.nodes = []  # every node made, in the order made
        self.next_id = 1

    def node(self, cls, name=None, slot_kinds=None, **fields):
        if cls not in CLASS_SLOTS:
            raise ValueError("unknown node class %r" % cls)
        entry = {"node": cls, "id": self.next_id}
        self.next_id += 1
        if name:
            entry["name"] = name
        kinds = dict(CLASS_SLOTS.get(cls, {}))
        if slot_kinds:
            kinds.update(slot_kinds)
        node = Node(self, cls, entry, kinds)
        payload = {k: v for k, v in fields.items() if k in ("value", "source", "base", "noise", "beat_spike_frequency",
                                                          "beat_spike_intensity", "beat_quantizer", "format",
                                                          "vertexcount", "vertices", "indices", "indexcount", "width",
                                                          "height", "type", "base64", "position")}
        entry.update(payload)
        self.entries.append(entry)
        self.nodes.append(node)
        node.set(**{k: v for k, v in fields.items() if k not in payload})
        return node

    # Shorthands for the common classes.
    def float(self, value, name=None):
        return self.node("Float", name, value=float(value))

    def vec2(self, x, y, name=None):
        return self.node("Vec2", name, value={"x": x, "y": y})

    def vec3(self, x, y, z, name=None):
        return self.node("Vec3", name, value={"x": x, "y": y, "z": z})

    def vec4(self, x, y, z, w, name=None):
        return self.node("Vec4", name, value={"x": x, "y": y, "z": z, "w": w})

    def spline(self, name=None, **components):
        return self.node("Float Spline", name, **components)

    def stub(self, source, name=None):
        return self.node("Stub", name, slot_kinds=stub_params(source), source=source)

    def solid_material(self, fragment_source, name=None, **params):
        return self.node("Solid Material", name, slot_kinds=stub_params(fragment_source), **params)

    def ghost(self, original, name=None, exposed=None, **slots):
        node = self.node("ghost", name, slot_kinds=exposed or {})
        node["Original"] = original
        node.set(**slots)
        return node

    def texture(self, width, height, pixels, kind="RGBA8", name=None):
        """pixels: rows of (b, g, r, a) tuples, 0..1 floats."""
        raw = bytearray()
        for row in pixels:
            for b, g, r, a in row:
                for c in (b, g, r, a):
                    c = min(max(c, 0.0), 1.0)
                    if kind == "RGBA8":
                        raw.append(int(round(c * 255)))
                    elif kind == "RGBA16":
                        raw += struct.pack("<H", int(round(c * 65535)))
                    elif kind == "RGBA16F":
                        raw += struct.pack("<e", c)
                    else:
                        raw += struct.pack("<f", c)
        return self.node("Texture", name, width=width, height=height, type=kind,
                         base64=base64.b64encode(bytes(raw)).decode("ascii"))

    def mesh(self, fmt, vertices, floats_per_vertex, indices=None, name=None):
        fields = {"format": fmt, "vertexcount": len(vertices) // floats_per_vertex,
                  "vertices": [round(v, 5) for v in vertices]}
        if indices is not None:
            fields["indices"] = list(indices)
            fields["indexcount"] = len(indices)
        return self.node("Static Mesh", name, **fields)

    def text_texture(self, text, width, height, scale=1, name=None):
        """A texture (RGBA8) of `text` in white on transparent black, centred,
        drawn with the font of lumodoc.text at `scale` pixels a font pixel."""
        from .text import text_picture
        return self.texture(width, height, text_picture(text, width, height, scale), "RGBA8", name)

    def library_stub(self, name, name_of_node=None, folder="engine/main"):
        """A Stub node with the text of the library stub `name` (for example
        "general/colour"), read from `folder`/`name`.shader."""
        with open(os.path.join(folder, name + ".shader"), encoding="utf-8") as f:
            return self.stub(f.read(), name_of_node)

    def production(self, clips, bpm=135.0, name="production", nodes=()):
        """The nodes every production ends with: a Properties node with the
        tempo, the Movie with `clips`, a Graph holding `nodes`, the properties
        and the movie, and the Document. Returns the Document node."""
        properties = self.node("Properties", "tempo", BPM=float(bpm))
        movie = self.node("Movie", "movie", clips=list(clips))
        graph = self.node("Graph", name, nodes=list(nodes) + [properties, movie])
        return self.node("Document", name, graphs=[graph], movie=movie, properties=properties)

    def text(self):
        lines = ",\n".join("  " + json.dumps(e, separators=(", ", ": ")) for e in self.entries)
        return '{"nodes": [\n' + lines + "\n]}\n"

    def write(self, path):
        with open(path, "w", encoding="utf-8") as out:
            out.write(self.text())


def write_files(outputs, check, script):
    """The production scripts' way to keep generated files up to date:
    writes each (path, text) of `outputs` (under a temporary name, then
    renamed, so no half-written file stands under its name), or with `check`
    writes nothing and reports the files whose text differs. Returns the
    stale paths (empty when all is up to date or written)."""
    stale = []
    for path, text in outputs:
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path + ".partial", "w", encoding="utf-8") as f:
                f.write(text)
            os.replace(path + ".partial", path)
            print("wrote", path)
    if stale:
        print("out of date (run %s):" % script, " ".join(stale))
    return stale
