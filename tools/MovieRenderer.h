// Renders a document's movie headless, frame by frame, as the player renders
// it in video mode: before the first frame every node of the document is
// evaluated once, inputs before their users; each frame fires the frame
// time, renders the movie into video-mode render targets and reads the
// finished frame (the capture image) back into memory.
//
// The engine must be up with its stub library and built-in passes
// (HeadlessEngine, or a test's context) and outlive the renderer.
//
//   MovieRenderer renderer(1920, 1080);
//   if (renderer.Load("demo.lumo") == LoadOutcome::Loaded && renderer.RenderFrame(20.0f))
//       Use(renderer.Image().Pixels());
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frame/CaptureReadback.h"
#include "tools/DocumentInspector.h"

class MovieNode;
class RenderTargets;
struct FrameCarry;

// What of a loaded document the renderer plays: its movie (null, and logged,
// when it has none) and the tempo its frames follow (0 when it has no
// properties node or one with which time would not pass). Needs no OpenGL.
struct DocumentMovie {
    std::shared_ptr<MovieNode> movie;
    float tempo = 0.0f;
    // The movie's length in time units; 0 without a movie.
    float Length() const;
};
DocumentMovie FindMovie(const Document& document, const std::string& path);

class MovieRenderer {
public:
    // Video-mode render targets of width × height pixels, cleared to black.
    // What its work finds (a program that fails when first drawn) is placed
    // at the document's nodes and the library's files, as `lumo validate`
    // places it.
    MovieRenderer(int width, int height);
    ~MovieRenderer();
    MovieRenderer(const MovieRenderer&) = delete;
    MovieRenderer& operator=(const MovieRenderer&) = delete;

    // Loads the document at `path` and prepares it. Unreadable: it cannot be
    // read or parsed; NoDocument: it has no "Document" node or its document
    // has no movie (logged). Passes that cannot draw (a missing stub, an
    // incomplete stub graph, a failed build) log why, once each.
    LoadOutcome Load(const std::string& path);
    // The movie's length in time units; 0 before a movie is loaded.
    float Length() const;
    // The document's tempo in beats per minute from its properties node; 0
    // when it has none or one with which time would not pass.
    float Tempo() const { return tempo; }
    // Whether a node connected to the "BPM" computes the tempo.
    bool TempoComputed() const { return inspector.GetDocument() && TempoIsComputed(*inspector.GetDocument()); }
    // Every node of the loaded document, dependencies first.
    const std::vector<NodePtr>& Nodes() const { return inspector.Nodes(); }
    // DocumentInspector::CheckMusic, for the loaded document.
    bool CheckMusic(const std::string& music, const char* consequence) const {
        return inspector.CheckMusic(music, consequence);
    }

    // Renders the frame at time `t` and reads it back into Image(); false
    // (logged) when it could not be read back. Frames build on what the
    // frames before them left in the render targets, as during playback
    // (a feedback effect shows the previous frame rendered).
    bool RenderFrame(float t);
    // Renders the frame at time `t` without reading it back: a frame before
    // the first one wanted, so that feedback effects build up on it.
    void RenderUnread(float t);
    const CaptureImage& Image() const { return *capture; }
    // What the frame at `t` takes over from the frames before it and what
    // it leaves of its own (MovieNode::CarryAt). Gives the time sources `t`
    // (the clips' flags may follow it) and renders nothing.
    FrameCarry CarryAt(float t, float toSquareBefore);

private:
    std::unique_ptr<RenderTargets> targets;
    std::unique_ptr<CaptureImage> capture;
    DocumentInspector inspector;
    std::shared_ptr<MovieNode> movie;
    float tempo = 0.0f;
};
