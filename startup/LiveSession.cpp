#include "startup/LiveSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/System.h"
#include "graph/Document.h"
#include "platform/Audio.h"
#include "shaders/StubAnalyzer.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "startup/SessionEvents.h"
#include "timeline/Playback.h"

namespace {

constexpr const char* kStubExtension = ".shader";
// A loop switched on without --loop spans the eight beats around the time.
constexpr double kDefaultLoopBeats = 8.0;
// The picture follows the music: it runs on the clock and is pulled towards
// the music's position, closing the difference with this time constant; a
// difference above kSnapSeconds (a seek, a stall) is taken at once.
constexpr double kSnapSeconds = 0.15;
constexpr double kFollowSeconds = 0.05;
// A sound device that has taken no samples for this long is gone.
constexpr double kLostDeviceSeconds = 1.0;
// How often the title is rewritten.
constexpr double kTitleSeconds = 0.25;
// The refresh rate taken where the output does not say its own; frames
// begin no more often than every kRefreshShare of a refresh interval.
constexpr int kDefaultRefreshRate = 60;
constexpr double kRefreshShare = 0.9;
// A held picture (paused, or the end) that nothing has stirred for
// kSettleSeconds (no key, no mouse, no seek or reload) is drawn again only
// every kHeldFrameSeconds, or at once when the window system sends
// something. The settling time lets the panels finish what an input set
// going (a drag, a hover).
constexpr double kSettleSeconds = 0.5;
constexpr double kHeldFrameSeconds = 0.1;

// Counts the errors found while a reload runs: its findings decide whether
// it is taken.
struct ErrorCounter {
    int errors = 0;
    void OnFinding(const Diagnostic& finding) {
        if (finding.severity == Severity::kError) ++errors;
    }
};

// The document's Stub nodes whose text is their own copy of library stub
// `name`: a change of the library file does not reach them.
std::vector<const Node*> ShadowingStubs(const std::vector<NodePtr>& nodes, const std::string& name) {
    std::vector<const Node*> found;
    for (const NodePtr& node : nodes) {
        const Node& candidate = *node;
        if (typeid(candidate) != typeid(StubNode)) continue;
        const StubMetadata* metadata = static_cast<const StubNode&>(*node).GetMetadata();
        if (metadata && metadata->name == name) found.push_back(node.get());
    }
    return found;
}

// Keys by the names a user types them with (as xdotool and SDL spell them).
const char* KeyName(Platform::Key key) {
    switch (key) {
        case Platform::Key::Escape: return "escape";
        case Platform::Key::Space: return "space";
        case Platform::Key::Left: return "left";
        case Platform::Key::Right: return "right";
        case Platform::Key::PageUp: return "page up";
        case Platform::Key::PageDown: return "page down";
        case Platform::Key::Home: return "home";
        case Platform::Key::L: return "l";
        case Platform::Key::R: return "r";
    }
    return "?";
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

struct LiveSession::Impl {
    ErrorCounter errors;
};

LiveSession::LiveSession(ProductionSession& session, const LiveOptions& options, SessionEvents& events)
    : session(session), window(session.Window()), options(options), events(events), impl(std::make_unique<Impl>()),
      lastGood(session.Demo()), lastGoodPlaces(session.DemoPlaces()) {
    const int refreshRate = window.GetRefreshRate();
    frameInterval = kRefreshShare / (refreshRate > 0 ? refreshRate : kDefaultRefreshRate);
    loopStart = options.loopStart;
    loopEnd = options.loopEnd;
    looping = options.loopGiven;
    beat = options.fromGiven ? options.from : looping ? loopStart : 0.0;
    beat = std::min(beat, static_cast<double>(session.MovieLength()));
    if (options.watch) {
        watching = watcher.WatchFolder(".", false);
        std::error_code error;
        if (watching && std::filesystem::is_directory(kStubFolder, error))
            watching = watcher.WatchFolder(std::string(kStubFolder).substr(0, std::string(kStubFolder).size() - 1),
                                           true);
        if (!watching)
            std::fprintf(stderr, "%s: %s; edits are not picked up\n", options.tool.c_str(),
                         watcher.GetLastError().c_str());
    }
    Diagnostics::Get().AddListener(
        Delegate::ForMember<ErrorCounter, &ErrorCounter::OnFinding, const Diagnostic&>(&impl->errors));
}

LiveSession::~LiveSession() {
    Diagnostics::Get().RemoveListener(
        Delegate::ForMember<ErrorCounter, &ErrorCounter::OnFinding, const Diagnostic&>(&impl->errors));
}

void LiveSession::Start() {
    lastTime = Now();
    startTime = lastTime;
    titleTime = lastTime;
    stirred = lastTime;
    PlayMusicAt(beat);
    UpdateTitle();
}

// Where the swap does not wait for the screen (no vsync: the offscreen
// driver, a virtual X server), nothing else paces the loop, and a held
// frame (paused, or the end) would be drawn thousands of times a second,
// keeping a core busy. A frame begins no sooner than a little less than
// the screen's refresh interval after the last one began: where the swap
// waits for the screen, that wait is the longer, and frames go at its rate.
void LiveSession::WaitForFrame() {
    double now = Now();
    if (window.EventsTaken() != eventsSeen) {
        eventsSeen = window.EventsTaken();
        stirred = now;
    }
    const bool still = (paused || atEnd) && now - stirred >= kSettleSeconds;
    const double next = lastFrameTime + (still ? kHeldFrameSeconds : frameInterval);
    if (now < next) {
        if (still)
            window.WaitForEvent(next - now);
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(next - now));
        now = Now();
    }
    lastFrameTime = now;
}

void LiveSession::Stir() { stirred = Now(); }

bool LiveSession::BeginFrame(uint32_t, float& t) {
    while (window.HandleOneEvent()) {
    }
    if (!window.IsRunning() || (options.stopRequested && options.stopRequested())) return false;
    Platform::Key key;
    while (window.TakeKeyPress(key)) {
        if (key == Platform::Key::Escape) {
            events.Key(KeyName(key), beat);
            return false;
        }
        OnKey(key);
        events.Key(KeyName(key), beat);
    }
    if (watching) CheckForEdits();
    Advance();
    t = static_cast<float>(beat);
    return true;
}

bool LiveSession::EndFrame(uint32_t) {
    ++framesSinceTitle;
    ++frames;
    if (reloadStarted > 0.0) {
        // The first frame of the reloaded production is drawn.
        const double seconds = Now() - reloadStarted;
        std::fprintf(stderr, "%s: %s (%.0f ms from the change to its first frame)\n", options.tool.c_str(),
                     lastReload.c_str(),
                     seconds * 1000.0);
        events.Reload(true, reloadWhat, 0, seconds);
        reloadStarted = 0.0;
    }
    const double now = Now();
    if (now - titleTime >= kTitleSeconds) {
        frameRate = framesSinceTitle / (now - titleTime);
        framesSinceTitle = 0;
        titleTime = now;
        UpdateTitle();
    }
    return true;
}

void LiveSession::PrintSummary() const {
    std::fprintf(stderr, "%s: %u frames in %.1f s", options.tool.c_str(), frames, Now() - startTime);
    if (followedFrames > 0) {
        std::fprintf(stderr,
                     "; the picture followed the music in %u of them, at most %.1f ms apart (the clock alone: "
                     "%.0f ms), and jumped to it %u times besides seeks",
                     followedFrames, largestDrift * 1000.0, largestClockError * 1000.0, resyncs);
    }
    std::fprintf(stderr, "\n");
}

double LiveSession::BeatsPerSecond() const { return session.BeatsPerSecond(); }
double LiveSession::Length() const { return session.MovieLength(); }

void LiveSession::PlayMusicAt(double at) {
    musicPlaying = false;
    if (paused || soundLost || !session.HasMusic()) return;
    const double seconds = at / BeatsPerSecond();
    const double musicLength = session.Audio()->GetMusicLength();
    if (musicLength > 0.0 && seconds >= musicLength) {
        session.Audio()->PauseMusic();
        return;
    }
    session.StartMusic(seconds);
    musicPlaying = true;
    resync = true;
}

void LiveSession::SeekTo(double at) {
    Stir();
    beat = std::clamp(at, 0.0, Length());
    atEnd = false;
    PlayMusicAt(beat);
}

void LiveSession::OnKey(Platform::Key key) {
    switch (key) {
        case Platform::Key::Space:
            if (atEnd) {
                paused = false;
                SeekTo(looping ? loopStart : 0.0);
                break;
            }
            paused = !paused;
            if (paused && session.HasMusic()) session.Audio()->PauseMusic();
            if (!paused) PlayMusicAt(beat);
            break;
        case Platform::Key::Left: SeekTo(beat - 1.0); break;
        case Platform::Key::Right: SeekTo(beat + 1.0); break;
        case Platform::Key::PageUp: SeekTo(beat - 8.0); break;
        case Platform::Key::PageDown: SeekTo(beat + 8.0); break;
        case Platform::Key::Home: SeekTo(0.0); break;
        case Platform::Key::L:
            looping = !looping;
            if (looping && !options.loopGiven) {
                loopStart = std::floor(beat / kDefaultLoopBeats) * kDefaultLoopBeats;
                loopEnd = loopStart + kDefaultLoopBeats;
            }
            if (looping && (beat < loopStart || beat >= loopEnd)) SeekTo(loopStart);
            break;
        case Platform::Key::R: Reload(true, {}, true); break;
        case Platform::Key::Escape: break;
    }
    UpdateTitle();
}

// Moves the picture's time on: by the clock, pulled towards the music.
void LiveSession::Advance() {
    const double now = Now();
    const double elapsed = now - lastTime;
    lastTime = now;
    if (paused || atEnd) return;
    beat += elapsed * BeatsPerSecond();
    Platform::Audio::MusicPosition position;
    const bool heard = musicPlaying && session.Audio()->GetMusicPosition(position);
    if (musicPlaying && position.sinceLastBlock > kLostDeviceSeconds) {
        std::fprintf(stderr, "%s: the sound device stopped taking samples; playing on without sound\n",
                     options.tool.c_str());
        musicPlaying = false;
        soundLost = true;
    } else if (heard) {
        const double music = position.seconds * BeatsPerSecond();
        const double difference = music - beat;
        if (resync || std::fabs(difference) / BeatsPerSecond() > kSnapSeconds) {
            if (!resync) ++resyncs;
            beat = music;
            resync = false;
            anchorTime = now;
            anchorMusic = position.seconds;
        } else {
            beat += difference * (1.0 - std::exp(-elapsed / kFollowSeconds));
            ++followedFrames;
            largestDrift = std::max(largestDrift, std::fabs(music - beat) / BeatsPerSecond());
            largestClockError =
                std::max(largestClockError, std::fabs((now - anchorTime) - (position.seconds - anchorMusic)));
        }
    }
    if (looping && beat >= loopEnd) {
        SeekTo(loopStart);
    } else if (beat > Length()) {
        // The end holds its last frame; Space plays from the start again.
        beat = Length();
        atEnd = true;
        if (session.HasMusic()) session.Audio()->PauseMusic();
        musicPlaying = false;
        UpdateTitle();
    }
}

void LiveSession::CheckForEdits() {
    changed.clear();
    if (!watcher.TakeChanges(changed)) return;
    bool document = false;
    std::vector<std::string> stubs;
    const std::string stubPrefix = kStubFolder;
    for (const std::string& path : changed) {
        const std::string relative = path.rfind("./", 0) == 0 ? path.substr(2) : path;
        if (relative == kDemoDocument) document = true;
        if (relative.rfind(stubPrefix, 0) == 0 && relative.size() > std::string(kStubExtension).size() &&
            relative.compare(relative.size() - std::string(kStubExtension).size(), std::string::npos,
                             kStubExtension) == 0)
            stubs.push_back(relative);
    }
    // What this program wrote itself is in the production already.
    if (document && !ownText.empty() && System::ReadFileQuietly(kDemoDocument) == ownText) document = false;
    if (document || !stubs.empty()) Reload(document, stubs);
}

bool LiveSession::ReloadDocument() { return Reload(true, {}); }

void LiveSession::SetLoop(double start, double end) {
    Stir();
    looping = end > start;
    if (looping) {
        loopStart = std::clamp(start, 0.0, Length());
        loopEnd = std::min(end, Length());
        looping = loopEnd > loopStart;
    }
    if (looping && (beat < loopStart || beat >= loopEnd)) SeekTo(loopStart);
    UpdateTitle();
}

void LiveSession::SetPaused(bool pause) {
    Stir();
    if (pause == paused || atEnd) return;
    paused = pause;
    if (paused && session.HasMusic()) session.Audio()->PauseMusic();
    if (!paused) PlayMusicAt(beat);
    UpdateTitle();
}

// Reloads the changed stubs (every stub with `allStubs`) and, when
// asked, the document; keeps the last good production when something
// does not load or build.
bool LiveSession::Reload(bool document, std::vector<std::string> stubFiles, bool allStubs) {
    Stir();
    const double started = Now();
    impl->errors.errors = 0;
    if (allStubs) {
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(kStubFolder, error), end; !error && it != end;
             it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == kStubExtension)
                stubFiles.push_back(it->path().string());
        }
    }
    const size_t prefix = std::string(kStubFolder).size();
    const size_t extension = std::string(kStubExtension).size();
    std::map<std::string, std::string> previous;  // stub name -> its last good text
    std::string what;
    for (const std::string& file : stubFiles) {
        std::optional<std::string> text = System::ReadFile(file.c_str());
        if (!text) continue;  // removed or unreadable: the stub stays as it was
        const std::string name = file.substr(prefix, file.size() - prefix - extension);
        const bool known = TheStubLibrary->Contains(name);
        if (known && TheStubLibrary->Find(name)->GetText() == *text) continue;
        if (known) previous[name] = TheStubLibrary->Find(name)->GetText();
        TheStubLibrary->Register(name, *text);
        what += (what.empty() ? "" : ", ") + name;
        // A reload that changes nothing on screen must not look applied:
        // the finding is at the Stub node that holds its own copy.
        const std::vector<const Node*> shadowing = ShadowingStubs(session.DemoNodes(), name);
        for (const Node* node : shadowing) {
            Diagnostic finding = MakeFinding(DiagnosticCodes::kShadowedStub);
            finding.subject = node;
            finding.stub = name;
            finding.message = "holds its own copy of library stub \"" + name + "\": the change to " + file +
                              " does not reach the picture; edit this node's \"source\" instead";
            // Not in the player's log: the player does not watch its files.
            Diagnostics::Get().Deliver(finding);
        }
        if (!shadowing.empty()) what += " (shadowed by the document's own copy)";
    }
    if (!document && what.empty()) return true;  // nothing the production uses changed
    bool good = true;
    if (document) {
        what = std::string(kDemoDocument) + (what.empty() ? "" : ", " + what);
        std::vector<NodePlace> places;
        std::shared_ptr<Document> loaded = LoadProductionDocument(kDemoDocument, &places);
        good = loaded && impl->errors.errors == 0 && session.UseDemo(loaded, std::move(places));
    } else {
        session.UseDemo(session.Demo(), session.DemoPlaces());  // builds what the new stubs changed
    }
    good = good && impl->errors.errors == 0 && CountFailedPasses(session.DemoNodes()) == 0;
    if (good) {
        lastGood = session.Demo();
        lastGoodPlaces = session.DemoPlaces();
        lastReload = what + " reloaded";
        reloadWhat = what;
        reloadStarted = started;
    } else {
        // Back to the last good stubs and document; what changed is built anew.
        for (const auto& [name, text] : previous) TheStubLibrary->Register(name, text);
        const int found = impl->errors.errors;
        session.UseDemo(lastGood, lastGoodPlaces);
        lastReload = what + ": " + std::to_string(found) + (found == 1 ? " error" : " errors") +
                     ", kept the last good production";
        std::fprintf(stderr, "%s: %s\n", options.tool.c_str(), lastReload.c_str());
        events.Reload(false, what, found, Now() - started);
    }
    resync = true;
    UpdateTitle();
    if (document && onReload) onReload(good);
    return good;
}

void LiveSession::UpdateTitle() {
    char title[256];
    std::snprintf(title, sizeof title, "%s: beat %.2f%s%s, %.1f frames/s%s%s", options.tool.c_str(), beat,
                  paused ? " (paused)" : atEnd ? " (end)" : "", looping ? " (loop)" : "", frameRate,
                  lastReload.empty() ? "" : ", ", lastReload.c_str());
    window.SetTitle(title);
}

