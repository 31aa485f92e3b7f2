#!/usr/bin/env python3
"""Writes the sample production's documents, "demo/demo.lumo" and
"demo/loading.lumo", from this script: the production as code.

The piece runs 160 beats at 135 BPM (the length of demo/demo.mp3, made by
make-music.py), in four parts that cut on bar lines:

  beats   0-48   Terrain: a camera glides over generated hills past a torus
                 and a sphere; depth of field; the title fades in and out
  beats  48-96   Cube field: a hand-built material spreads 256 instances of
                 a cube over a grid that ripples on the beat; ghosted
                 pillars; a small scene rendered into the square buffer is
                 shown on a screen in the field
  beats  96-128  Feedback: the previous frame, copied to the secondary
                 buffer, zooms out behind a spinning torus knot of cubes
  beats 128-160  Finale: a noise-coloured sphere pulses on every beat with a
                 shaking camera, then fades to black

Each part's nodes are grouped in a "Graph" of their own (`lumo graph` draws
each as a cluster; `lumo graph --graph NAME` one of them), and every node
class of the engine appears at least once where an author would use it.

Usage: make-demo.py [--check]   (--check: exit 1 when the files are stale)
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lumodoc"))
from lumodoc import LumoDocument, Slot, key, quad, F, V2, V3, V4, TEX  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
STUBS = os.path.join(ROOT, "engine", "main")
BPM = 135
LENGTH = 160


def library_stub(name):
    with open(os.path.join(STUBS, name + ".shader"), encoding="utf-8") as f:
        return f.read()


# Stubs the production brings itself: a hand-built instanced material, its
# shadow, a feedback trail and a screen that shows the square buffer.
# Where an instance of the grid sits and how high the ripple lifts it: shared
# by the grid's solid and shadow vertex stages.
GRID_PLACEMENT = """  vec2 cell = vec2(float(gl_InstanceID % 16), float(gl_InstanceID / 16)) - 7.5;
  float ripple = sin(length(cell) * 0.8 - gTime * 3.14159) * 0.5 + 0.5;
  float height = 1.0 + ripple * amplitude;
  vec3 local = vec3(aPosition.x, (aPosition.y + 1.0) * height, aPosition.z);
  vec4 position = vec4(local + vec3(cell.x * spacing, 0.0, cell.y * spacing), 1.0);
"""

GRID_VERTEX = """:name "demo/grid-vertex"
// Spreads the instances of a drawable over a 16 x 16 grid and lifts each
// cell with a ripple that runs out from the centre; `amplitude` scales the
// ripple, `spacing` is the distance between cells.
:param float amplitude
:param float spacing
:input vec3 aPosition
:input vec3 aNormal
:input vec2 aTexCoord
:output vec3 vViewPosition
:output vec3 vViewNormal
:output vec2 vTexCoord
:output vec3 vPosition
:output vec4 vShadowPosition
:global mat4 gTransformation
:global mat4 gView
:global mat4 gSkylightTransformation
:global float gTime

SHADER
{
""" + GRID_PLACEMENT + """  gl_Position = lumoTransform(gTransformation, position);
  vViewPosition = lumoTransform(gView, position).xyz;
  vViewNormal = lumoRotate(gView, aNormal);
  vTexCoord = aTexCoord;
  vPosition = vec3(cell.x, ripple, cell.y);
  vShadowPosition = lumoTransform(gSkylightTransformation, position);
}
"""

GRID_SHADOW_VERTEX = """:name "demo/grid-shadow-vertex"
// The grid's shadow: the same placement as demo/grid-vertex, depth only.
:param float amplitude
:param float spacing
:input vec3 aPosition
:global mat4 gTransformation
:global mat4 gProjection
:global mat4 gSkylightProjection
:global float gTime

SHADER
{
""" + GRID_PLACEMENT + """  gl_Position = lumoShadowCaster(lumoTransform(gTransformation, position), gProjection, gSkylightProjection);
}
"""

FEEDBACK_FRAGMENT = """:name "demo/feedback-fragment"
// The previous frame, zoomed out a little and darkened: drawn behind the
// scene every frame it leaves a trail that streams towards the edges.
// `zoom` is how much the frame shrinks, across and up.
:param float decay
:param vec2 zoom
:param vec4 tint
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSecondaryTexture

SHADER
{
  vec2 uv = (vTexCoord - 0.5) / (1.0 + zoom) + 0.5;
  // Capped, so that the middle of the screen, which maps onto itself,
  // cannot build up without end.
  vec3 previous = min(texture(gSecondaryTexture, uv).rgb, vec3(1.5));
  GBufferTargetA = vec4(previous * decay * tint.rgb, 1.0);
  // Behind everything: the full-screen quad must not hide the scene.
  gl_FragDepth = 0.99999;
}
"""

SCREEN_FRAGMENT = """:name "demo/square-screen-fragment"
// Shows what another clip rendered into the square buffer, as a glowing
// screen with scan lines.
:param float brightness
:input vec2 vTexCoord
:output vec4 GBufferTargetA
:global sampler2D gSquareTexture1

SHADER
{
  vec3 picture = texture(gSquareTexture1, vec2(vTexCoord.x, 1.0 - vTexCoord.y)).rgb;
  float lines = 0.85 + 0.15 * sin(vTexCoord.y * 400.0);
  GBufferTargetA = vec4(picture * lines * brightness, 1.0);
}
"""

# A backdrop behind each scene: a quad at the far plane, so it shows only
# where nothing else was drawn, coloured by the direction of view.
SKY_VERTEX = """:name "demo/sky-vertex"
// Covers the screen at the far plane and hands on, for each corner, the
// direction in which the camera looks there (in world space).
:input vec3 aPosition
:output vec3 vSkyDirection
:global mat4 gProjection
:global mat4 gCamera

SHADER
{
  gl_Position = vec4(aPosition.xy, 0.99999, 1.0);
  vec3 view = vec3(aPosition.x / gProjection[0][0], aPosition.y / gProjection[1][1], -1.0);
  // The camera turns world into view; its transpose turns back.
  vSkyDirection = mat3(gCamera) * view;
}
"""

SKY_FRAGMENT = """:name "demo/sky-fragment"
// A sky by direction of view: `zenith` overhead, `horizon` at eye level,
// `ground` below, and the sun where the sky light comes from.
:param vec4 zenith
:param vec4 horizon
:param vec4 ground
:input vec3 vSkyDirection
:output vec4 GBufferTargetA
:global vec3 gSkylightDirection
:global vec3 gSkylightColor

SHADER
{
  vec3 d = normalize(vSkyDirection);
  vec3 above = mix(horizon.rgb, zenith.rgb, pow(max(d.y, 0.0), 0.5));
  vec3 below = mix(horizon.rgb, ground.rgb, pow(max(-d.y, 0.0), 0.35));
  vec3 sky = d.y > 0.0 ? above : below;
  float sun = max(dot(d, normalize(-gSkylightDirection)), 0.0);
  sky += gSkylightColor * (2.5 * pow(sun, 600.0) + 0.25 * pow(sun, 16.0));
  GBufferTargetA = vec4(sky, 1.0);
}
"""


# A 5 x 7 pixel font for the titles.
GLYPHS = {
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01110"],
    " ": ["00000"] * 7,
}


def text_picture(text, width, height, scale):
    """Rows (bottom row first) of BGRA pixels with the text centred, soft-edged."""
    cols = len(text) * 6 - 1
    left = (width - cols * scale) // 2
    top = (height - 7 * scale) // 2
    rows = []
    for y in range(height):
        row = []
        gy = (height - 1 - y - top)  # texture rows go bottom-up
        for x in range(width):
            gx = x - left
            lit = 0.0
            if 0 <= gx < cols * scale and 0 <= gy < 7 * scale:
                char, cx = divmod(gx // scale, 6)
                if cx < 5 and GLYPHS[text[char]][gy // scale][cx] == "1":
                    lit = 1.0
            row.append((lit, lit, lit, lit))
        rows.append(row)
    return rows


def checker_picture(size, a, b, squares):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            odd = ((x * squares // size) + (y * squares // size)) % 2
            c = a if odd else b
            row.append((c[2], c[1], c[0], 1.0))
        rows.append(row)
    return rows


def gradient_picture(size):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = x / (size - 1), y / (size - 1)
            r = 0.5 + 0.5 * math.sin(6.2832 * u)
            g = 0.5 + 0.5 * math.sin(6.2832 * (v + 0.33))
            bl = 0.5 + 0.5 * math.sin(6.2832 * (u + v + 0.66))
            row.append((bl, g, r, 1.0))
        rows.append(row)
    return rows


# Meshes: every triangle wound clockwise seen from outside, as the engine's own.
def surface(fu, nu, nv, wrap_u, wrap_v, with_tangent):
    """A parametric surface fu(u, v) -> (position, normal, tangent) on an
    nu x nv grid; returns (vertices, indices, floats per vertex)."""
    verts, idx = [], []
    cu, cv = nu + (0 if wrap_u else 1), nv + (0 if wrap_v else 1)
    for j in range(cv):
        for i in range(cu):
            u, v = i / nu, j / nv
            p, n, t = fu(u, v)
            verts += list(p) + [u, v] + list(n) + (list(t) if with_tangent else [])
    for j in range(nv):
        for i in range(nu):
            a = j * cu + i
            b = j * cu + (i + 1) % cu
            c = ((j + 1) % cv) * cu + i
            d = ((j + 1) % cv) * cu + (i + 1) % cu
            for tri in ((a, b, c), (c, b, d)):
                idx += list(orient(verts, tri, 8 + (3 if with_tangent else 0)))
    return verts, idx, 8 + (3 if with_tangent else 0)


def orient(verts, tri, stride):
    p = [verts[k * stride:k * stride + 3] for k in tri]
    n = verts[tri[0] * stride + 5:tri[0] * stride + 8]
    e1 = [p[1][i] - p[0][i] for i in range(3)]
    e2 = [p[2][i] - p[0][i] for i in range(3)]
    cross = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]]
    # Clockwise from outside: the counter-clockwise normal points inwards.
    if sum(cross[i] * n[i] for i in range(3)) > 0:
        return tri[0], tri[2], tri[1]
    return tri


def torus(major, minor):
    def f(u, v):
        a, b = u * 2 * math.pi, v * 2 * math.pi
        n = (math.cos(a) * math.cos(b), math.sin(b), math.sin(a) * math.cos(b))
        c = (major * math.cos(a), 0.0, major * math.sin(a))
        p = tuple(c[i] + minor * n[i] for i in range(3))
        return p, n, (-math.sin(a), 0.0, math.cos(a))
    return surface(f, 48, 24, True, True, False)


def sphere(radius):
    def f(u, v):
        a, b = u * 2 * math.pi, (v - 0.5) * math.pi
        n = (math.cos(a) * math.cos(b), math.sin(b), math.sin(a) * math.cos(b))
        # Keep the poles' normals from degenerating into zero-area windings.
        return tuple(radius * c for c in n), n, (-math.sin(a), 0.0, math.cos(a))
    return surface(f, 40, 20, True, False, True)


def terrain(size, cells):
    def height(x, z):
        return 2.2 * math.sin(x * 0.21) * math.cos(z * 0.17) + 1.1 * math.sin(x * 0.53 + z * 0.37) - 3.0

    def f(u, v):
        x, z = (u - 0.5) * size, (v - 0.5) * size
        e = 0.05
        dx = (height(x + e, z) - height(x - e, z)) / (2 * e)
        dz = (height(x, z + e) - height(x, z - e)) / (2 * e)
        n = (-dx, 1.0, -dz)
        length = math.sqrt(sum(c * c for c in n))
        return (x, height(x, z), z), tuple(c / length for c in n), (1.0, dx, 0.0)
    verts, idx, stride = surface(f, cells, cells, False, False, False)
    for k in range(len(verts) // stride):  # texture repeats across the field
        verts[k * stride + 3] *= 8
        verts[k * stride + 4] *= 8
    return verts, idx, stride


class Production:
    def __init__(self):
        self.doc = LumoDocument()
        self.graph_nodes = []
        self.clips = []
        self.parts = []  # a "Graph" per part
        self.part_start = 0  # the first node made after the last part

    def keep(self, node):
        self.graph_nodes.append(node)
        return node

    def part(self, name):
        """Groups the nodes made since the last part in a graph called `name`."""
        nodes = self.doc.nodes[self.part_start:]
        self.parts.append(self.doc.node("Graph", name, nodes=nodes))
        self.part_start = len(self.doc.nodes)

    def finish(self, name):
        d = self.doc
        properties = d.node("Properties", "tempo", BPM=float(BPM))
        movie = d.node("Movie", "movie", clips=self.clips)
        graph = d.node("Graph", name, nodes=self.graph_nodes + [properties, movie])
        d.node("Document", name, graphs=self.parts + [graph], movie=movie, properties=properties)
        return d

    def clip(self, name, scene, start, length, track, **flags):
        fields = {"Start time": float(start), "Clip Length": float(length), "Track": float(track)}
        for flag, value in flags.items():
            fields[flag.replace("_", " ")] = value
        clip = self.doc.node("Clip", name, scene=scene)
        for slot, value in fields.items():
            clip[slot] = value
        self.clips.append(clip)
        return clip

    def sky(self, name, zenith, horizon, ground):
        """A drawable that fills what the scene leaves empty with a sky."""
        d = self.doc
        vertex = d.stub(SKY_VERTEX, name + " vertex")
        fragment = d.stub(SKY_FRAGMENT, name + " fragment")
        fragment.set(zenith=zenith + (1,), horizon=horizon + (1,), ground=ground + (1,))
        pass_ = d.node("Pass", name + " pass", **{"Vertex shader": vertex, "Fragment shader": fragment,
                                                  "Face mode": 0.5, "Blending": 1.0})
        material = d.node("Material", name + " material", **{"Solid Pass": pass_})
        vertices, indices = quad()
        screen = d.mesh(3, vertices, 5, indices, name=name + " quad")
        return d.node("Drawable", name, Mesh=screen, Material=material)

    def overlay_scene(self, name, picture, colour, area=(-1.0, -1.0, 1.0, 1.0)):
        """A scene that lays `picture` times `colour` over `area` of the
        screen (x0, y0, x1, y1 in -1..1; the whole screen by default)."""
        d = self.doc
        vertex = d.stub(library_stub("postprocess/fullscreen-vertex"))
        fragment = d.stub(library_stub("general/fullscreen-colour"))
        if picture is not None:
            fragment["picture"] = picture
        fragment["colour"] = colour
        pass_ = d.node("Pass", name + " pass", **{"Vertex shader": vertex, "Fragment shader": fragment,
                                                  "Face mode": 0.5, "Blending": 0.0})
        material = d.node("Material", name + " material", **{"Solid Pass": pass_})
        vertices, indices = quad(*area)
        screen = d.mesh(3, vertices, 5, indices, name=name + " quad")
        drawable = d.node("Drawable", name + " overlay", Mesh=screen, Material=material)
        camera = d.node("Camera", name + " camera")
        return d.node("Scene", name, Drawables=[drawable], Camera=camera)


def fade(doc, name, points):
    """A linear spline through (time, value) points, as a clip-time curve."""
    return doc.spline(name, base=[key(t, v, linear=True) for t, v in points])


def build_demo():
    prod = Production()
    d = prod.doc
    solid_fragment = library_stub("material/solid/solidPass-fragment")

    # Shared textures: a checker in 8-bit and a colour gradient in half floats.
    checker = d.texture(64, 64, checker_picture(64, (0.9, 0.85, 0.75), (0.35, 0.32, 0.3), 8), "RGBA8", "checker")
    rainbow = d.texture(32, 32, gradient_picture(32), "RGBA16F", "rainbow")
    prod.part("textures")

    # --- Movement 1: terrain (beats 0-48) -----------------------------------
    hills = d.mesh(7, *terrain(120, 48)[:1], 8, terrain(120, 48)[1], name="hills")
    torus_vertices, torus_indices, _ = torus(4.0, 1.3)
    ring = d.mesh(7, torus_vertices, 8, torus_indices, name="torus")
    sphere_vertices, sphere_indices, _ = sphere(3.0)
    ball = d.mesh(15, sphere_vertices, 11, sphere_indices, name="sphere")

    ground = d.solid_material(solid_fragment, "ground", colour=(0.55, 0.6, 0.5, 1), colourMap=checker,
                              specular=0.1, glossiness=0.2, rim=0.0)
    beat_glow = d.spline("beat glow", base=[key(0, 0.0), key(48, 0.0)],
                         beat_spike_frequency=[key(0, 1.0)], beat_spike_intensity=[key(0, 0.6), key(48, 1.0)])
    beat_glow["Beat spike enabled"] = 1.0
    beat_glow["Beat spike length"] = 0.6
    beat_glow["Beat spike easing"] = 2.0
    glow_colour = d.node("Floats To Vec4", "glow colour", X=beat_glow, Y=0.35, Z=Slot(beat_glow, 0.0), W=1.0)
    chrome = d.solid_material(solid_fragment, "chrome", colour=(0.8, 0.82, 0.9, 1), specular=1.0,
                              glossiness=0.9, rim=0.4, emissive=glow_colour)
    painted = d.solid_material(solid_fragment, "painted", colour=(1, 1, 1, 1), colourMap=rainbow,
                               specular=0.5, glossiness=0.6, rim=0.2)

    spin = d.spline("spin", base=[key(0, 0.0, linear=True), key(48, 6.2832)])
    torus_turn = d.node("Floats To Vec3", "torus turn", X=spin, Y=Slot(spin, 0.0), Z=0.6)
    bob = d.spline("bob", base=[key(0, 2.0), key(12, 3.5), key(24, 2.0), key(36, 3.5), key(48, 2.0)])
    torus_move = d.node("Floats To Vec3", "torus place", X=-6.0, Y=bob, Z=0.0)
    d_torus = d.node("Drawable", "torus", Mesh=ring, Material=chrome, Move=torus_move, Rotate=torus_turn)
    d_ball = d.node("Drawable", "ball", Mesh=ball, Material=painted, Move=(8, 1.5, -4), Rotate=(0, 0.7, 0))
    d_hills = d.node("Drawable", "hills", Mesh=hills, Material=ground)

    yaw = d.spline("camera yaw", base=[key(0, -0.6), key(24, 0.4), key(48, 1.4)])
    pitch = d.spline("camera pitch", base=[key(0, 0.15), key(20, 0.45), key(48, 0.3)])
    orientation = d.node("Floats To Vec3", "camera orientation", X=pitch, Y=yaw, Z=0.0)
    distance = d.spline("camera distance", base=[key(0, 42.0), key(32, 26.0), key(48, 30.0)])
    cam1 = d.node("Camera", "terrain camera", Distance=distance, Orientation=orientation, Target=(0, 1, 0),
                  **{"Far Z": 400.0, "Near Z": 0.5})
    focus = d.spline("focus", base=[key(0, 40.0), key(32, 24.0), key(48, 28.0)])
    day = prod.sky("day sky", zenith=(0.18, 0.35, 0.7), horizon=(0.75, 0.7, 0.62), ground=(0.3, 0.28, 0.25))
    scene1 = d.node("Scene", "terrain", Drawables=[day, d_hills, d_torus, d_ball], Camera=cam1,
                    **{"Skylight direction": (0.4, -0.8, 0.3), "Skylight color": (1.0, 0.9, 0.75),
                       "Ambient factor": 0.3, "Shadow map size": (40, 40, 60), "DOF enabled": 1.0,
                       "DOF focus distance": focus, "DOF blur": 8.0})
    prod.clip("terrain", scene1, 0, 48, 0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0)
    prod.part("terrain")

    # --- Movement 2: cube field (beats 48-96) --------------------------------
    unit = d.node("Cube", "cell", SizeX=0.42, SizeY=0.5, SizeZ=0.42)
    ripple = d.spline("ripple", base=[key(0, 0.5), key(24, 2.5), key(48, 1.0)],
                      beat_spike_frequency=[key(0, 2.0)], beat_spike_intensity=[key(0, 1.5)])
    ripple["Beat spike enabled"] = 1.0
    grid_v = d.stub(GRID_VERTEX, "grid vertex")
    grid_v["amplitude"] = ripple
    grid_v["spacing"] = 1.1
    grid_f = d.stub(solid_fragment, "grid fragment")
    grid_f.set(colour=(0.95, 0.45, 0.2, 1.0), specular=0.6, glossiness=0.5, rim=0.5)
    grid_f["emissive"] = d.vec4(0.05, 0.02, 0.0, 1.0)
    grid_pass = d.node("Pass", "grid pass", **{"Vertex shader": grid_v, "Fragment shader": grid_f,
                                               "Face mode": 0.0, "Blending": 1.0})
    grid_sv = d.stub(GRID_SHADOW_VERTEX, "grid shadow vertex")
    grid_sv["amplitude"] = ripple
    grid_sv["spacing"] = 1.1
    grid_sf = d.stub(library_stub("material/solid/shadowPass-fragment"), "grid shadow fragment")
    grid_shadow = d.node("Pass", "grid shadow pass", **{"Vertex shader": grid_sv, "Fragment shader": grid_sf,
                                                        "Face mode": 1.0, "Blending": 0.0})
    grid_material = d.node("Material", "grid material", **{"Solid Pass": grid_pass, "Shadow Pass": grid_shadow})
    d_grid = d.node("Drawable", "grid", Mesh=unit, Material=grid_material, Instances=256.0)

    # One pillar, ghosted three times with other places and heights. Its
    # height comes in through a "Float To Float" (it passes its X on
    # unchanged): the one input the ghosts set, under a name of its own.
    height_input = d.node("Float To Float", "pillar height input", X=Slot(default=1.0, ghost=True))
    pillar_height = d.node("MAdd", "pillar height", A=height_input, B=2.0, C=1.0)
    pillar_mesh = d.node("Cube", "pillar", SizeX=0.8, SizeY=pillar_height, SizeZ=0.8)
    pedestal = d.node("HalfCube", "pedestal")
    stone = d.solid_material(solid_fragment, "stone", colour=(0.7, 0.72, 0.78, 1), specular=0.3, glossiness=0.4)
    d_pedestal = d.node("Drawable", "pedestal", Mesh=pedestal, Material=stone, Scale=1.3, Move=(0, -1.3, 0))
    d_pillar = d.node("Drawable", "pillar", Mesh=pillar_mesh, Material=stone, Children=[d_pedestal],
                      Move=Slot(default=(11, 0, 11), ghost=True))
    pillars = [d_pillar]
    for i, (place, height) in enumerate([((-11, 0, 11), 1.8), ((11, 0, -11), 2.6), ((-11, 0, -11), 1.3)]):
        place_node = d.vec3(*place, name="pillar place %d" % i)
        height_node = d.float(height, "pillar height %d" % i)
        # The ghost of the pillar exposes "Move" (its own) and "X" (the height input's).
        pillars.append(d.ghost(d_pillar, "pillar %d" % (i + 2), exposed={"Move": (V3, (0, 0, 0)), "X": (F, 1.0)},
                               Move=place_node, X=height_node))

    screen_mesh = d.node("Cube", "screen", SizeX=4.0, SizeY=2.25, SizeZ=0.1)
    screen_v = d.stub(library_stub("material/solid/solidPass-vertex"), "screen vertex")
    screen_f = d.stub(SCREEN_FRAGMENT, "screen fragment")
    screen_f["brightness"] = 1.4
    screen_pass = d.node("Pass", "screen pass", **{"Vertex shader": screen_v, "Fragment shader": screen_f,
                                                   "Face mode": 0.0, "Blending": 1.0})
    screen_material = d.node("Material", "screen material", **{"Solid Pass": screen_pass})
    d_screen = d.node("Drawable", "screen", Mesh=screen_mesh, Material=screen_material, Move=(0, 7, -12))

    orbit = d.spline("field yaw", base=[key(0, 0.0, linear=True), key(48, 3.1416)])
    field_orientation = d.node("Floats To Vec3", "field orientation", X=0.55, Y=orbit, Z=0.0)
    field_shake = d.spline("field shake", base=[key(0, 0.0)], beat_spike_frequency=[key(0, 4.0)],
                           beat_spike_intensity=[key(0, 0.3)])
    field_shake["Beat spike enabled"] = 1.0
    # The shake runs on the clip's own clock (from 0 at the part's first
    # beat), so it stays the same wherever the part is moved.
    field_time = d.node("Scene Time", "field clock")
    cam2 = d.node("Camera", "field camera", Distance=34.0, Orientation=field_orientation, Target=(0, 2, 0),
                  Shake=field_shake, ShakeTime=field_time, ShakeSpeed=3.0)
    dusk = prod.sky("dusk sky", zenith=(0.06, 0.04, 0.16), horizon=(0.55, 0.25, 0.3), ground=(0.03, 0.02, 0.05))
    scene2 = d.node("Scene", "cube field", Drawables=[dusk, d_grid, d_screen] + pillars, Camera=cam2,
                    **{"Skylight direction": (-0.5, -0.7, -0.3), "Skylight color": (0.9, 0.95, 1.1),
                       "Ambient factor": 0.25, "Disable Z prepass": 1.0})

    # The small scene shown on the screen: the torus turning in the square buffer.
    mini_spin = d.spline("mini spin", base=[key(0, 0.0, linear=True), key(48, 12.566)])
    mini_turn = d.node("Floats To Vec3", "mini turn", X=0.5, Y=mini_spin, Z=0.0)
    d_mini = d.node("Drawable", "mini torus", Mesh=ring, Material=painted, Rotate=mini_turn)
    cam_mini = d.node("Camera", "mini camera", Distance=14.0, Orientation=(0.3, 0, 0))
    mini = d.node("Scene", "mini", Drawables=[d_mini], Camera=cam_mini)
    prod.clip("square", mini, 48, 48, 0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0, Target_square_buffer=1.0)
    prod.clip("cube field", scene2, 48, 48, 1, Clear_color_buffer=1.0, Clear_depth_buffer=1.0)
    prod.part("cube field")

    # --- Movement 3: feedback (beats 96-128) ---------------------------------
    fb_v = d.stub(library_stub("postprocess/fullscreen-vertex"), "feedback vertex")
    fb_f = d.stub(FEEDBACK_FRAGMENT, "feedback fragment")
    # Every channel loses some of its light each frame (decay times tint
    # below 1), blue least: the trail cools as it streams out.
    # It shrinks more across than up: on a wide screen the trail streams
    # out to the sides.
    fb_f.set(decay=0.9, zoom=d.vec2(0.05, 0.03, name="feedback zoom"), tint=(0.8, 0.9, 1.0, 1.0))
    fb_pass = d.node("Pass", "feedback pass", **{"Vertex shader": fb_v, "Fragment shader": fb_f,
                                                 "Face mode": 0.5, "Blending": 1.0})
    fb_material = d.node("Material", "feedback material", **{"Solid Pass": fb_pass})
    trail_vertices, trail_indices = quad()
    d_trail = d.node("Drawable", "trail", Mesh=d.mesh(3, trail_vertices, 5, trail_indices, name="trail quad"),
                     Material=fb_material)
    knot_spin = d.spline("knot spin", base=[key(0, 0.0, linear=True), key(32, 18.85)])
    knot_turn = d.node("Floats To Vec3", "knot turn", X=knot_spin, Y=Slot(knot_spin, 0.0), Z=0.3)
    kick = d.spline("kick", base=[key(0, -0.4)], beat_spike_frequency=[key(0, 1.0)],
                    beat_spike_intensity=[key(0, 0.6)])
    kick["Beat spike enabled"] = 1.0
    kick["Beat spike easing"] = 3.0
    hot = d.solid_material(solid_fragment, "hot", colour=(1.0, 0.3, 0.6, 1), specular=0.8, glossiness=0.7,
                           rim=1.0, emissive=(0.6, 0.1, 0.3, 1.0))
    arms = []
    for i in range(6):
        a = i * math.pi / 3
        arms.append(d.node("Drawable", "arm %d" % i, Mesh=unit, Material=hot, Move=(4 * math.cos(a), 0, 4 * math.sin(a)),
                           Rotate=(0, -a, 0.4)))
    d_knot = d.node("Drawable", "knot", Children=arms + [d.node("Drawable", "core", Mesh=ring, Material=hot,
                                                                  Scale=-0.6)], Rotate=knot_turn, Scale=kick)
    cam3 = d.node("Camera", "feedback camera", Distance=22.0, Orientation=(0.2, 0.0, 0.0))
    scene3 = d.node("Scene", "feedback", Drawables=[d_trail, d_knot], Camera=cam3,
                    **{"Skylight direction": (0.2, -1.0, 0.4), "Ambient factor": 0.4})
    prod.clip("feedback", scene3, 96, 32, 0, Clear_depth_buffer=1.0, Copy_to_secondary_buffer=1.0)
    prod.part("feedback")

    # --- Movement 4: finale (beats 128-160) ----------------------------------
    noise = d.stub(library_stub("general/noise"), "noise")
    noise.set(detail=1.0, speed=0.5)
    tint = d.stub(library_stub("general/multiply"), "tinted noise")
    tint["a"] = noise
    tint["b"] = d.vec4(0.4, 0.8, 1.2, 1.0, name="ice")
    finale_material = d.solid_material(solid_fragment, "finale", colour=tint, specular=0.9, glossiness=0.8,
                                       rim=0.6, emissive=(0.02, 0.05, 0.1, 1))
    pulse = d.spline("pulse", base=[key(0, 0.3), key(24, 0.8), key(32, 0.2)], beat_spike_frequency=[key(0, 1.0)],
                     beat_spike_intensity=[key(0, 0.35)], beat_quantizer=[key(0, 0.0), key(16, 0.2), key(32, 0.0)])
    pulse["Beat spike enabled"] = 1.0
    pulse["Quantizer freq"] = 4.0
    d_finale = d.node("Drawable", "big ball", Mesh=ball, Material=finale_material, Scale=pulse, Move=(0, 2, 0))
    floor_mesh = d.node("Cube", "floor", SizeX=30.0, SizeY=0.5, SizeZ=30.0)
    d_floor = d.node("Drawable", "floor", Mesh=floor_mesh, Material=ground, Move=(0, -3.5, 0))
    turn = d.spline("finale yaw", base=[key(0, 0.0), key(32, 2.0)])
    shake = d.spline("finale shake", base=[key(0, 0.0)], beat_spike_frequency=[key(0, 1.0)],
                     beat_spike_intensity=[key(0, 0.8)], noise=[key(0, 0.1)])
    shake["Beat spike enabled"] = 1.0
    shake["Noise enabled"] = 1.0
    finale_clock = d.node("Global Time", "finale clock")
    cam4 = d.node("Camera", "finale camera", Distance=d.spline("finale distance", base=[key(0, 30.0), key(32, 16.0)]),
                  Orientation=d.node("Floats To Vec3", "finale orientation", X=0.35, Y=turn, Z=0.0),
                  Target=(0, 2, 0), Shake=shake, ShakeTime=finale_clock, ShakeSpeed=6.0)
    night = prod.sky("night sky", zenith=(0.01, 0.02, 0.06), horizon=(0.12, 0.18, 0.3), ground=(0.02, 0.02, 0.03))
    scene4 = d.node("Scene", "finale", Drawables=[night, d_floor, d_finale], Camera=cam4,
                    **{"Skylight direction": (0.6, -0.6, -0.5), "Skylight color": (1.0, 0.85, 0.8),
                       "DOF enabled": 1.0, "DOF focus distance": 22.0, "DOF blur": 12.0})
    prod.clip("finale", scene4, 128, 32, 0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0)
    prod.part("finale")

    # --- Overlays after post-processing ----------------------------------
    title = d.texture(128, 32, text_picture("LUMO", 128, 32, 4), "RGBA8", "title")
    title_alpha = fade(d, "title fade", [(0, 0), (4, 1), (20, 1), (28, 0)])
    title_colour = d.node("Floats To Vec4", "title colour", X=1.0, Y=0.95, Z=0.85, W=title_alpha)
    # The 4:1 title, 960 x 240 pixels on a 1920 x 1080 screen, in the upper third.
    title_scene = prod.overlay_scene("title", title, title_colour, area=(-0.5, 0.3, 0.5, 0.7444))
    prod.clip("title", title_scene, 4, 28, 7, After_postprocess=1.0)
    for cut in (48, 96, 128):
        flash_alpha = fade(d, "flash %d" % cut, [(0, 0.9), (2, 0)])
        flash_colour = d.node("Floats To Vec4", "flash colour %d" % cut, X=1.0, Y=1.0, Z=1.0, W=flash_alpha)
        prod.clip("flash %d" % cut, prod.overlay_scene("flash %d" % cut, None, flash_colour), cut, 2, 6,
                  After_postprocess=1.0)
    end_alpha = fade(d, "end fade", [(0, 0), (8, 1)])
    end_colour = d.node("Floats To Vec4", "end colour", X=0.0, Y=0.0, Z=0.0, W=end_alpha)
    prod.clip("fade out", prod.overlay_scene("fade out", None, end_colour), 152, 8, 7, After_postprocess=1.0)
    prod.part("overlays")

    # --- Notes -------------------------------------------------------------
    # "String", "Uint" and "Matrix" nodes keep their zero values in a document
    # (empty, 0, sixteen zeros) and no slot of a scene, a clip or a stub takes
    # them: an author keeps them as named markers, in a graph of their own
    # that `lumo graph` draws beside the parts.
    d.node("String", "about: the sample production, written by demo/make-demo.py")
    d.node("Uint", "parts: 4, 160 beats at 135 BPM")
    d.node("Matrix", "view space: y up, the camera looks down -z")
    prod.part("notes")
    return prod.finish("demo")


def build_loading():
    prod = Production()
    d = prod.doc
    words = d.texture(128, 32, text_picture("LOADING", 128, 32, 2), "RGBA8", "loading text")
    scene = prod.overlay_scene("loading", words, (0.8, 0.8, 0.85, 1.0))
    prod.clip("loading", scene, 0, 1, 0, Clear_color_buffer=1.0, Clear_depth_buffer=1.0, After_postprocess=1.0)
    return prod.finish("loading")


def main():
    from lumodoc import write_files
    outputs = [(os.path.join(ROOT, "demo", name), build().text())
               for name, build in (("demo.lumo", build_demo), ("loading.lumo", build_loading))]
    if write_files(outputs, "--check" in sys.argv, "demo/make-demo.py"):
        sys.exit(1)


if __name__ == "__main__":
    main()
