// Loads a document the way the player does and answers an author's
// questions about it: how big it is, and what a value node delivers at a
// given time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Diagnostic.h"
#include "graph/Document.h"
#include "loader/JSONDeserializer.h"
#include "startup/FindingPlaces.h"

class Pass;

enum class LoadOutcome { Loaded, NoDocument, Unreadable };

// How many of a document's textures and meshes are in each state.
struct ResourceCounts {
    int ready = 0;
    int waiting = 0;  // not made: no OpenGL context
    int failed = 0;   // refused by the loader or by OpenGL's limits (logged)
};

struct DocumentStats {
    size_t nodes = 0;        // nodes the file creates
    size_t connections = 0;  // connections its slots accepted
};

class DocumentInspector {
public:
    LoadOutcome Load(const std::string& path);
    DocumentStats Stats() const;
    // Builds every program the player would draw with: each "Pass" of the
    // document, each material's own pass and, with `builtin`, the engine's
    // built-in passes; compiles them when an OpenGL context is current. Each
    // that cannot draw (waiting for a stub, an incomplete stub graph, a build
    // or compile that failed) reports its findings; returns how many. Loading
    // builds a pass at each connection to its stubs, silently: this judges
    // the whole document.
    int ReportPasses(bool compile, bool builtin = true) const;
    // For each Stub node that holds its own copy of a library stub that
    // differs from the library's file: a note says so (the copy plays), and
    // the file's text is built where the copy stands, in every pass that
    // uses it (compiled when `compile`), its errors told at the file's own
    // lines. The file's text stays in those nodes: this is the last thing
    // `lumo validate` does with the document.
    void CheckLibraryCopies(bool compile) const;
    // Every pass of the document and of its materials, in document order.
    std::vector<std::shared_ptr<Pass>> Passes() const;
    // Completes findings about the document's nodes and the library's stubs
    // (their subject) with the node's id, name, class and line, or the stub's
    // file (startup/FindingPlaces.h). Push it while the document is judged.
    void Complete(Diagnostic& finding) const;
    // A context that completes the findings reported while it lives (see
    // Complete): the inspector must outlive it.
    //   const DiagnosticContext placing = inspector.PlaceFindings();
    DiagnosticContext PlaceFindings() const {
        return DiagnosticContext([this](Diagnostic& finding) { Complete(finding); });
    }
    // Reads the music file `music` and reports what does not fit: a file that
    // is not an MP3 file (bad-music, completed by `consequence`: what the
    // caller does without it), a movie that runs past its end (past-music).
    // False when it said the file cannot be played; a missing file is no
    // finding here (each caller has its own words for that).
    bool CheckMusic(const std::string& music, const char* consequence) const;
    // Evaluates every "Texture" and mesh node of the loaded document, which
    // makes their OpenGL objects when a context is current, and counts them
    // by state (nodes without data to make anything from are not counted).
    ResourceCounts MakeResources() const;
    // The value node named `name` (a ghost counts as the node it stands
    // for); logs an error and returns null when there is none.
    NodePtr FindValueNode(const std::string& name) const;
    // Sets the global time and every scene time upstream of `node` to
    // `time`, then reads the node's value as floats.
    static void ValueAt(const NodePtr& node, float time, std::vector<float>& components);

    const std::shared_ptr<Document>& GetDocument() const { return document; }
    // Every node of the loaded document, dependencies first.
    const std::vector<NodePtr>& Nodes() const { return nodes; }

private:
    std::shared_ptr<Document> document;
    LoadReport report;
    std::vector<NodePtr> nodes;  // every node of the document, dependencies first
    FindingPlaces places;
};
