#!/usr/bin/env python3
"""Checks that the engine's folders include each other in one direction only.

The layers, bottom up (a folder may include its own headers and those of the
layers below it, never above):

    core -> graph -> render (the OpenGL backend) and platform (SDL2, audio,
    image and video writing), side by side -> shaders -> frame (render
    targets, built-in passes, post-processing) -> nodes -> timeline -> loader
    -> startup (engine start-up and shut-down) -> app (the player), tools
    (the offline-rendering library: headless engine, movie renderer,
    document inspector, shader report), studio (edits of a playing
    production, written back to its document) -> panels (the studio's
    panels on Dear ImGui) -> cli (the lumo tool's command line)

and, beside the include direction:
  - graph/ holds no OpenGL names; OpenGL headers and calls only in render/
    (and platform/, which makes the context);
  - SDL and FFmpeg only in platform/;
  - Dear ImGui in panels/, and in the one file of platform/ and of render/
    that hands it the window's input (PanelInput.cpp) and draws its panels
    (PanelRenderer.cpp), never in a header of theirs;
  - RapidJSON only in loader/'s .cpp files (reading documents) and
    core/JsonWriter.cpp (writing every JSON lumo writes), never in a header;
  - a layer's folder holds its C++ sources and headers (and a README.md),
    nothing else: scripts live in scripts/, farm/ and demo/.

tests/ and bench/ may reach every layer (a benchmark compares the loader with
RapidJSON's bare parse).

Usage:
  scripts/check-layers.py            check; prints each violation as
                                   FILE:LINE: what it does: the rule, exits 1
  scripts/check-layers.py --graph    prints the include graph between folders
                                   (FROM -> TO  number of includes)
  scripts/check-layers.py --dot      the same graph in Graphviz's DOT language
"""
import os
import re
import sys

from problem_report import report

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

LAYERS = ["core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup",
          "app", "tools", "studio", "panels", "cli"]

# What each folder may include besides itself. render and platform sit side by
# side on the core; app, tools and studio sit side by side at the top.
ALLOWED = {
    "core": set(),
    "graph": {"core"},
    "render": {"core"},
    "platform": {"core"},
    "shaders": {"core", "graph", "render"},
    "frame": {"core", "graph", "render", "shaders"},
    "nodes": {"core", "graph", "render", "shaders", "frame"},
    "timeline": {"core", "graph", "render", "shaders", "frame", "nodes"},
    # The loader builds CPU-side payloads and makes no OpenGL call.
    "loader": {"core", "graph", "shaders", "nodes", "timeline"},
    "startup": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader"},
    "app": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup"},
    "tools": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup"},
    "studio": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup"},
    "panels": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup",
               "studio"},
    "cli": {"core", "graph", "render", "platform", "shaders", "frame", "nodes", "timeline", "loader", "startup",
            "tools", "studio", "panels"},
}
FREE = {"tests", "bench"}
# Where Dear ImGui meets the window (SDL) and OpenGL.
IMGUI_BACK_ENDS = {os.path.join("platform", "PanelInput.cpp"), os.path.join("render", "PanelRenderer.cpp")}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
GL_NAME = re.compile(r'\bgl[A-Z]\w*\s*\(|\bGL_[A-Z0-9_]+\b|\bGL(?:uint|int|enum|float|sizei|boolean)\b')
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def sources():
    for top in LAYERS + sorted(FREE):
        base = os.path.join(ROOT, top)
        for folder, _, files in os.walk(base):
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    path = os.path.join(folder, name)
                    yield top, os.path.relpath(path, ROOT)


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def strip_comments(text):
    """Blanks out comments and string literals, keeping the line structure."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', blank, text, flags=re.S)


def foreign_files():
    """Files in a layer's folder that are not C++: a script or data that
    belongs elsewhere."""
    for top in LAYERS:
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS) and name != "README.md":
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def check():
    problems = [f"{path}: a layer's folder holds its C++ only (scripts go to scripts/)" for path in foreign_files()]
    for layer, path in sources():
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        for match in INCLUDE.finditer(text):
            bracket, target = match.groups()
            line = line_of(text, match.start())
            where = f"{path}:{line}: includes {target}"
            if bracket == '"' and "/" in target:
                folder = target.split("/", 1)[0]
                if layer in ALLOWED and folder in ALLOWED and folder != layer and folder not in ALLOWED[layer]:
                    below = ", ".join(l for l in LAYERS if l in ALLOWED[layer]) or "none"
                    problems.append(f"{where}: {layer}/ may include only its own headers and those of the layers "
                                    f"below it ({below})")
            if target.startswith("rapidjson/") and not (layer == "loader" and path.endswith(".cpp")) \
                    and path not in {os.path.join("bench", "LoaderBench.cpp"), os.path.join("core", "JsonWriter.cpp")}:
                problems.append(f"{where}: RapidJSON stays inside loader/'s .cpp files and core/JsonWriter.cpp")
            if (target.startswith("GL/") or target.startswith("EGL/")) and layer not in {"render", "platform"} \
                    and layer not in FREE:
                problems.append(f"{where}: OpenGL only in render/ (and platform/ for the context)")
            if (target.startswith("SDL") or target.startswith("libav") or target.startswith("libsw")) \
                    and layer != "platform" and layer not in FREE:
                problems.append(f"{where}: SDL and FFmpeg only in platform/")
            if target.startswith("imgui") and layer not in FREE and layer != "panels" \
                    and path not in IMGUI_BACK_ENDS:
                problems.append(f"{where}: Dear ImGui only in panels/ (and the back-ends, "
                                f"{' and '.join(sorted(IMGUI_BACK_ENDS))})")
        if layer in {"graph", "loader", "core"}:
            code = strip_comments(text)
            for match in GL_NAME.finditer(code):
                problems.append(f"{path}:{line_of(code, match.start())}: uses {match.group(0).rstrip('( ')}: "
                                f"{layer}/ holds no OpenGL names (OpenGL lives in render/)")
    return problems


def include_graph():
    edges = {}
    for layer, path in sources():
        text = open(os.path.join(ROOT, path), encoding="utf-8", errors="replace").read()
        for bracket, target in INCLUDE.findall(text):
            if bracket != '"' or "/" not in target:
                continue
            folder = target.split("/", 1)[0]
            if folder != layer and (folder in ALLOWED or folder in FREE):
                edges[(layer, folder)] = edges.get((layer, folder), 0) + 1
    return edges


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if len(argv) > 1 and argv[1] in ("--graph", "--dot"):
        edges = include_graph()
        order = {name: i for i, name in enumerate(LAYERS + sorted(FREE))}
        ordered = sorted(edges.items(), key=lambda e: (order[e[0][0]], order[e[0][1]]))
        if argv[1] == "--dot":
            print("digraph layers {\n  rankdir=BT;")
            for (a, b), n in ordered:
                print(f'  "{a}" -> "{b}" [label="{n}"];')
            print("}")
        else:
            for (a, b), n in ordered:
                print(f"{a:>9} -> {b:<9} {n}")
        return 0
    if len(argv) > 1:
        print(f"check-layers: unknown option {argv[1]} (see --help)", file=sys.stderr)
        return 64
    return report(check(), "problem(s) with the layering")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
