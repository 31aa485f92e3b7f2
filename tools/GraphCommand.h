// `lumo graph`: a document as a picture, laid out by Graphviz (libgvc and
// libcgraph, used as libraries). The node graph: a box per node with its
// class and name, an edge from producer to consumer labelled with the slot,
// a cluster per "Graph" with the nodes it holds, a dashed edge from each
// ghost to its original, and the movie's clips connected in track order.
// With --timeline, the movie as a sequencer shows it: its clips on their
// eight tracks along the beats, each labelled with its scene and flags.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kGraphUsage =
    "graph [--stubs DIR] [--timeline] [--graph NAME] [--out FILE.svg|FILE.png|FILE.dot] FILE";

inline constexpr const char* kGraphHelp =
    "Draws FILE's node graph with Graphviz: a box per node (its class and name), an edge from\n"
    "each producer to its consumer labelled with the slot, a cluster per \"Graph\" holding its\n"
    "nodes, a dashed edge from each ghost to its original, the movie's clips in track order.\n"
    "\n"
    "  --out FILE     write the picture to FILE, in the format its extension names: .svg,\n"
    "                 .png or .dot (.gv); without --out, DOT on standard output\n"
    "  --graph NAME   only the nodes of the \"Graph\" named NAME\n"
    "  --timeline     draw the movie instead: its clips on the eight tracks along the beats,\n"
    "                 each labelled with its scene and flags (clear C+Z: clears the colour\n"
    "                 and depth buffers; copy: copies to the secondary buffer; square: draws\n"
    "                 into the square buffer; post: after post-processing)\n"
    "  --stubs DIR    the shader stub library (FILE is loaded with it, as the player loads it:\n"
    "                 materials take their parameters from its stubs), else the first of\n"
    "                 engine/main/ in the document's folder, here, ../share/lumo/engine/main/\n"
    "                 from the folder of the lumo program\n"
    "\n"
    "Exit status: 0; 1 when loading logged an error (the picture is drawn all the same), the\n"
    "document has no such graph or no movie, or the picture cannot be made or written; 2 when\n"
    "FILE cannot be read or parsed.\n";

struct GraphOptions {
    std::string path;       // the document
    std::string stubFolder; // --stubs (see FindStubFolder, tools/HeadlessEngine.h)
    std::string out;        // the picture; empty: DOT on standard output
    std::string format;     // Graphviz's name of the output format, from the extension of `out`
    std::string graphName;  // only this Graph's nodes; empty: the whole document
    bool timeline = false;  // the movie's clips along the beats instead of the node graph
};

// Reads the arguments after "graph"; false on a usage error (an unknown
// option, no FILE, or an output file whose extension names no format, said
// on standard error).
bool ParseGraphArguments(const std::vector<std::string>& args, GraphOptions& options);

// Loads the document with the stub library (on a headless OpenGL context
// when there is one, as `lumo validate` does), draws it and writes the
// picture (under a temporary name, renamed when complete). Returns the exit
// status.
int DrawGraph(const GraphOptions& options);
