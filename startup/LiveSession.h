// The author's live loop, shared by `lumo play` and `lumo studio`: the
// clock of a production played in a window (ProductionSession), its music,
// the keys to move around in it, and the edits picked up as it plays.
//
//   Space       pause / resume (the music too)
//   Left Right  one beat back / forward      Page Up / Page Down  eight beats
//   Home        to the start                 L  loop on / off     R  reload
//   Escape      quit
//
// The picture's time follows the music's position while it plays, run on
// the clock between the position's updates. A change to "demo.lumo" or to
// a stub below "engine/main/" is picked up (inotify) and applied at the
// current time; one that does not load or build keeps the last good
// production and prints its errors once. The window's title shows the
// beat, the frame rate and the result of the last reload.
//
// Run in the production's folder, after the session loaded the production:
//
//   LiveSession live(session, options, events);
//   live.Start();
//   RunFrameLoop(session, live);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileWatcher.h"
#include "platform/Window.h"
#include "startup/ProductionSession.h"

class SessionEvents;


struct LiveOptions {
    // Who speaks in messages and the title ("lumo play").
    std::string tool = "lumo play";
    double from = 0.0;
    bool fromGiven = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool loopGiven = false;
    bool watch = true;
    // Asked before each frame: true ends the loop (a stop signal).
    std::function<bool()> stopRequested;
};

class LiveSession : public FrameClock {
public:
    LiveSession(ProductionSession& session, const LiveOptions& options, SessionEvents& events);
    ~LiveSession() override;
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // Starts the music at the first beat and the clock.
    void Start();
    // Without vsync, a frame begins no sooner than 0.9 of the screen's
    // refresh interval after the last one began. A held picture (paused,
    // or the end) that nothing stirred for half a second is drawn ten
    // times a second, and at once when an event comes.
    void WaitForFrame() override;
    bool BeginFrame(uint32_t index, float& t) override;
    bool EndFrame(uint32_t index) override;
    // The frames, and how closely the picture followed the music, on stderr.
    void PrintSummary() const;

    double Beat() const { return beat; }
    bool Paused() const { return paused; }
    void SeekTo(double at);
    void SetPaused(bool pause);
    // Plays from `start` to `end` over and over (end > start), or on to
    // the end (end <= start: no loop).
    void SetLoop(double start, double end);
    bool Looping() const { return looping; }
    double LoopStart() const { return loopStart; }
    double LoopEnd() const { return loopEnd; }
    double Length() const;
    // Loads "demo.lumo" anew now, as an edit of it would; true when the
    // production it holds plays (otherwise the last good one goes on).
    bool ReloadDocument();
    // The bytes this program wrote to "demo.lumo" itself: a change of the
    // file that leaves exactly them is its own, not an outside edit, and is
    // not reloaded.
    void SetOwnDocumentText(std::string text) { ownText = std::move(text); }
    // Told after every reload of the document: whether it was taken.
    void SetReloadListener(std::function<void(bool taken)> listener) { onReload = std::move(listener); }

private:
    struct Impl;
    double BeatsPerSecond() const;
    void PlayMusicAt(double at);
    void OnKey(Platform::Key key);
    void Advance();
    void CheckForEdits();
    bool Reload(bool document, std::vector<std::string> stubFiles, bool allStubs = false);
    void UpdateTitle();
    // Something changed what is shown or how: frames go at full rate
    // for a while, held or not.
    void Stir();

    ProductionSession& session;
    Platform::Window& window;
    LiveOptions options;
    SessionEvents& events;
    Platform::FileWatcher watcher;
    bool watching = false;
    std::vector<std::string> changed;
    std::unique_ptr<Impl> impl;
    std::shared_ptr<Document> lastGood;
    std::vector<NodePlace> lastGoodPlaces;
    std::string ownText;
    std::function<void(bool)> onReload;

    double beat = 0.0;
    bool paused = false;
    bool atEnd = false;
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    bool musicPlaying = false;
    bool soundLost = false;  // the device stopped taking samples
    bool resync = true;
    double lastTime = 0.0;
    double startTime = 0.0;

    // Frames begin at most this often (a little under the screen's
    // refresh interval) after the last one began, at lastFrameTime.
    double frameInterval = 0.0;
    double lastFrameTime = 0.0;
    // When something last changed, and the window's event count then.
    double stirred = 0.0;
    uint64_t eventsSeen = 0;

    double titleTime = 0.0;
    uint32_t framesSinceTitle = 0;
    double frameRate = 0.0;
    std::string lastReload;
    std::string reloadWhat;  // of the reload whose first frame is awaited
    double reloadStarted = 0.0;

    uint32_t frames = 0;
    uint32_t followedFrames = 0;
    uint32_t resyncs = 0;
    double largestDrift = 0.0;
    // Where the music was when the picture last took its position at once,
    // and how far the clock alone would have drifted from it since.
    double anchorTime = 0.0;
    double anchorMusic = 0.0;
    double largestClockError = 0.0;
};
