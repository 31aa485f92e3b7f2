// A production played in a window: what `lumo-player` and `lumo play` share,
// so that both show the same frames. The session opens the output and its
// OpenGL context, starts the audio, brings the engine up with the stub
// library and the built-in passes, makes the render targets, shows the
// loading document for one frame, loads the production document, prepares
// every node of it and builds every program before the music starts; then
// RunFrameLoop draws frame after frame at the times a FrameClock gives.
//
// Files are read from the current directory: "loading.lumo", "demo.lumo",
// "demo.mp3" and the stubs below "engine/main/". Messages go to the logger
// under the player's tag, "WinMain".
//
//   ProductionSession session;
//   int status = session.Open(options);                  // window, audio, engine, targets
//   if (status == kPlayerExitOk) status = session.ShowLoadingScreen();
//   if (status == kPlayerExitOk) status = session.LoadDemo();
//   session.StartMusic(0.0);
//   RunFrameLoop(session, clock);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Diagnostic.h"
#include "graph/Node.h"
#include "platform/Window.h"
#include "startup/FindingPlaces.h"

class Document;
class MovieNode;
class RenderTargets;
class SessionEvents;
namespace Platform {
class Audio;
}

// The production's documents, in its folder.
constexpr const char* kDemoDocument = "demo.lumo";
constexpr const char* kLoadingDocument = "loading.lumo";

// What the player's process returns (and what the session's steps report).
enum PlayerExitStatus : int {
    // Played to the end of the movie, or stopped by Escape or by closing the window.
    kPlayerExitOk = 0,
    // "loading.lumo" or "demo.lumo" is missing, unreadable or not a document,
    // or "demo.lumo" has no movie.
    kPlayerExitNoProduction = 1,
    // No window with an OpenGL 4.3 context could be opened, or its display
    // went away while playing.
    kPlayerExitNoOutput = 2,
    // Video mode: a frame could not be read back, encoded or written.
    kPlayerExitFrameNotWritten = 3,
    // Something unexpected stopped the player (reported in the log).
    kPlayerExitFailure = 4,
};

struct SessionOptions {
    // Windowed or FullScreen (either plays headless without a display), or Headless.
    Platform::WindowMode mode = Platform::WindowMode::FullScreen;
    // Render at this size and scale the image into the window (the render
    // targets' video mode); 0 × 0: live targets of the window's size.
    int renderWidth = 0;
    int renderHeight = 0;
    // Start the audio and load "demo.mp3".
    bool music = true;
    // Keep where the production document's nodes are written, so that the
    // findings made after loading (a program that does not compile) name
    // their node and its line, as `lumo validate` does (lumo play).
    bool placeFindings = false;
};

class ProductionSession {
public:
    ProductionSession();
    // Releases the documents first, then the render targets, the engine and
    // the audio; the window stays until the process ends.
    ~ProductionSession();
    ProductionSession(const ProductionSession&) = delete;
    ProductionSession& operator=(const ProductionSession&) = delete;

    // Opens the output, starts the audio, brings the engine up and makes
    // the render targets. kPlayerExitOk, or kPlayerExitNoOutput (logged).
    int Open(const SessionOptions& options);
    // One frame of the loading document's movie at time 0, swapped onto the
    // window. kPlayerExitOk, or kPlayerExitNoProduction (logged).
    int ShowLoadingScreen();
    // Loads "demo.lumo" and adopts it (UseDemo). kPlayerExitOk, or
    // kPlayerExitNoProduction (logged).
    int LoadDemo();
    // Makes `document` the one played: prepares every node of it and builds
    // every program, the built-in passes' too; `places` are where its nodes
    // are written (placeFindings). False (reported, nothing changed) when it
    // has no movie.
    bool UseDemo(std::shared_ptr<Document> document, std::vector<NodePlace> places = {});

    // Starts the music `seconds` into it; a failure is logged and the
    // production plays on without sound.
    void StartMusic(double seconds);

    // Draws the frame at time `t` into the targets and presents it to the
    // window's back buffer (the caller swaps).
    void DrawFrame(float t);

    Platform::Window& Window() { return *window; }
    // Null in video mode, or when the audio was not asked for.
    Platform::Audio* Audio() { return audio.get(); }
    bool HasMusic() const;
    RenderTargets& Targets() { return *targets; }
    const std::shared_ptr<Document>& Demo() const { return demo; }
    // Every node of the production document, dependencies first.
    const std::vector<NodePtr>& DemoNodes() const { return demoNodes; }
    // Where the production document's nodes are written (placeFindings).
    const std::vector<NodePlace>& DemoPlaces() const { return demoPlaceList; }
    float MovieLength() const;
    // From the document's properties (the default tempo when it has none
    // or one with which time would not pass: logged).
    float BeatsPerSecond() const { return beatsPerSecond; }

    // Where RunFrameLoop accounts for its frames and the music (not owned;
    // null: nowhere).
    void SetEvents(SessionEvents* to) { events = to; }
    SessionEvents* Events() const { return events; }

private:
    SessionOptions options;
    std::unique_ptr<Platform::Window> window;
    std::unique_ptr<Platform::Audio> audio;
    double musicSeconds = 0.0;  // the music's length, 0 when unknown
    bool engineStarted = false;
    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<Document> loading;
    std::shared_ptr<Document> demo;
    std::vector<NodePtr> demoNodes;
    std::vector<NodePlace> demoPlaceList;
    FindingPlaces demoPlaces;
    // Places the findings of the session's frames (placeFindings).
    std::optional<DiagnosticContext> placeContext;
    std::shared_ptr<MovieNode> movie;
    float beatsPerSecond = 1.0f;
    SessionEvents* events = nullptr;
};

// Reads and loads one document of the production; null (reported) when the
// file cannot be read or holds no document. With `places`, where its nodes
// are written goes there.
std::shared_ptr<Document> LoadProductionDocument(const char* fileName, std::vector<NodePlace>* places = nullptr);

// Decides each frame's time, or that the loop ends, and sees each frame
// drawn. RunFrameLoop calls WaitForFrame, BeginFrame, draws, calls EndFrame
// and swaps.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    // Returns when the next frame may begin (at once, unless the clock
    // paces its frames).
    virtual void WaitForFrame() {}
    // Handles the window's events and sets the time of frame `index`; false
    // ends the loop before it is drawn.
    virtual bool BeginFrame(uint32_t index, float& t) = 0;
    // After frame `index` was drawn, before the swap; false ends the loop.
    virtual bool EndFrame(uint32_t /*index*/) { return true; }
};

// Draws frames while the window is open and the clock goes on; returns how
// many were drawn. Each frame, once swapped, and the music handed to the
// device by then go to the session's events.
uint32_t RunFrameLoop(ProductionSession& session, FrameClock& clock);
