#include "app/Player.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "startup/EngineStartup.h"
#include "core/Logger.h"
#include "core/System.h"
#include "graph/Document.h"
#include "loader/JSONDeserializer.h"
#include "platform/Audio.h"
#include "platform/JpegWriter.h"
#include "platform/Window.h"
#include "frame/CaptureReadback.h"
#include "render/OpenGLAPI.h"
#include "frame/RenderTargets.h"
#include "shaders/StubLibrary.h"
#include "timeline/MovieNode.h"
#include "timeline/Playback.h"

namespace {

constexpr const char* kMusicFile = "demo.mp3";
constexpr const char* kLoadingDocument = "loading.lumo";
constexpr const char* kDemoDocument = "demo.lumo";
constexpr const char* kFrameFileFormat = "videodump-%08d.jpeg";
constexpr int kJpegQuality = 95;
constexpr float kVideoFramesPerTimeUnit = 60.0f;
// Full screen without a display plays on the offscreen surface at this size.
constexpr int kHeadlessScreenWidth = 1920;
constexpr int kHeadlessScreenHeight = 1080;

std::unique_ptr<Platform::Window> OpenOutput(const PlayerOptions& options) {
    if (options.windowed) return Platform::Window::Create(Platform::WindowMode::Windowed);
    if (Platform::HasNoDisplay())
        return Platform::Window::Create(Platform::WindowMode::Headless, kHeadlessScreenWidth, kHeadlessScreenHeight);
    return Platform::Window::Create(Platform::WindowMode::FullScreen);
}

// Lists the output devices, opens the default one and loads the music. Any
// failure leaves the player without sound, timed by the clock alone.
void StartAudio(Platform::Audio& audio) {
    if (audio.Start()) {
        const std::vector<std::string> devices = audio.ListOutputDevices();
        for (size_t i = 0; i < devices.size(); ++i)
            LOG_INFO("WinMain", "dev %d: %s\n", static_cast<int>(i + 1), devices[i].c_str());
    }
    if (!audio.IsStarted() || !audio.OpenDevice(Platform::Audio::kFrequency)) {
        LOG_ERROR("WinMain", "Cannot open the audio device (%s); playing without sound, timed by the clock.",
                  audio.GetLastError().c_str());
        return;
    }
    if (!audio.LoadMusic(kMusicFile))
        LOG_ERROR("WinMain", "Cannot load the music (%s); playing without sound, timed by the clock.",
                  audio.GetLastError().c_str());
}

// Reads and loads one document of the production; null (reported) when the
// file cannot be read or holds no document.
std::shared_ptr<Document> LoadProductionDocument(const char* fileName) {
    std::optional<std::string> text = System::ReadFile(fileName);
    if (!text) {
        LOG_ERROR("WinMain", "Cannot play: \"%s\" cannot be read.", fileName);
        return nullptr;
    }
    LoadReport report;
    std::shared_ptr<Document> document = LoadDocument(text->c_str(), &report);
    if (!document) {
        LOG_ERROR("WinMain", "Cannot play: \"%s\" is not a document (%s).", fileName,
                  report.parsed ? "it has no \"Document\" node" : "it is not valid JSON");
    }
    return document;
}

std::shared_ptr<MovieNode> MovieOf(const Document& document) {
    return std::dynamic_pointer_cast<MovieNode>(document.movie.GetNode());
}

// The tempo in beats per minute from the document's properties node; the
// default when there is none or when it would stop or reverse the clock.
float TempoOf(const Document& document) {
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(document.properties.GetNode());
    if (!properties) {
        LOG_WARNING("WinMain", "\"%s\" has no properties node; playing at the default %g BPM.", kDemoDocument,
                    static_cast<double>(PropertiesNode::kDefaultBpm));
        return PropertiesNode::kDefaultBpm;
    }
    const float bpm = properties->bpm.Get();
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) {
        LOG_WARNING("WinMain", "\"%s\" sets a tempo of %g BPM, with which time would never pass; playing at the "
                    "default %g BPM.", kDemoDocument, static_cast<double>(bpm),
                    static_cast<double>(PropertiesNode::kDefaultBpm));
        return PropertiesNode::kDefaultBpm;
    }
    return bpm;
}

// Video mode: reads the finished frame back and writes it as a JPEG file.
class FrameWriter {
public:
    explicit FrameWriter(RenderTargets& targets) : capture(targets), jpeg(kJpegQuality) {}

    bool IsReady() const { return jpeg.IsReady(); }
    const std::string& GetLastError() const { return jpeg.GetLastError(); }

    bool Write(uint32_t frameIndex) {
        char name[64];
        std::snprintf(name, sizeof name, kFrameFileFormat, static_cast<int>(frameIndex));
        if (!capture.Read()) {
            LOG_ERROR("WinMain", "Cannot write \"%s\": the frame could not be read back. Stopping.", name);
            return false;
        }
        // OpenGL's rows come bottom first; the encoder writes them top first.
        // The file gets its name only once it is complete: a full disk or an
        // interruption leaves no truncated frame under it.
        if (!jpeg.WriteComplete(name, capture.Pixels(), capture.Width(), capture.Height(),
                                Platform::RowOrder::BottomFirst)) {
            LOG_ERROR("WinMain", "Cannot write frame %u (%s). Stopping.", frameIndex, jpeg.GetLastError().c_str());
            return false;
        }
        return true;
    }

private:
    CaptureImage capture;  // its buffer is allocated once, before the first frame
    Platform::JpegWriter jpeg;
};

// Everything that lives from start-up to shut-down, released in the order
// the engine needs: documents first, then the engine, then the music.
struct Session {
    std::unique_ptr<Platform::Window> window;
    std::unique_ptr<Platform::Audio> audio;
    bool engineStarted = false;
    std::unique_ptr<RenderTargets> targets;
    std::shared_ptr<Document> loading;
    std::shared_ptr<Document> demo;
    std::vector<NodePtr> demoNodes;
    std::shared_ptr<MovieNode> movie;

    ~Session() {
        movie.reset();
        demoNodes.clear();
        demo.reset();
        loading.reset();
        // Its textures and framebuffers go back through the OpenGL layer.
        targets.reset();
        if (engineStarted) EngineShutdown();
        audio.reset();
        Platform::KeepUntilExit(std::move(window));
    }
};

}  // namespace

int RunPlayer(const PlayerOptions& options) {
    const bool videoMode = options.videoMode;
    Session session;

    session.window = OpenOutput(options);
    if (!session.window) {
        LOG_ERROR("WinMain", "Cannot play: no window with an OpenGL %d.%d context could be opened.",
                  Platform::kGLMajorVersion, Platform::kGLMinorVersion);
        return kPlayerExitNoOutput;
    }
    Platform::Window& window = *session.window;

    if (!videoMode) {
        session.audio = std::make_unique<Platform::Audio>();
        StartAudio(*session.audio);
    }

    session.engineStarted = EngineStartup();
    if (!TheOpenGLAPI->IsAvailable()) {
        LOG_ERROR("WinMain", "Cannot play: the OpenGL context does not offer OpenGL %d.%d.",
                  Platform::kGLMajorVersion, Platform::kGLMinorVersion);
        return kPlayerExitNoOutput;
    }
    TheOpenGLAPI->ResetRenderState();
    LoadStubFolder(kStubFolder);
    CreateBuiltinPasses();
    session.targets = std::make_unique<RenderTargets>(
        Vec2{static_cast<float>(window.GetWidth()), static_cast<float>(window.GetHeight())}, videoMode);
    RenderTargets& targets = *session.targets;

    std::unique_ptr<FrameWriter> frameWriter;
    if (videoMode) {
        frameWriter = std::make_unique<FrameWriter>(targets);
        if (!frameWriter->IsReady()) {
            LOG_ERROR("WinMain", "Cannot write video frames: %s", frameWriter->GetLastError().c_str());
            return kPlayerExitFrameNotWritten;
        }
    }

    // The loading screen: one frame of the loading document's movie at time 0.
    session.loading = LoadProductionDocument(kLoadingDocument);
    if (!session.loading) return kPlayerExitNoProduction;
    if (std::shared_ptr<MovieNode> loadingMovie = MovieOf(*session.loading)) {
        loadingMovie->Render(targets, 0.0f);
    } else {
        LOG_WARNING("WinMain", "\"%s\" has no movie; the loading screen stays black.", kLoadingDocument);
        TheOpenGLAPI->BindFramebuffer(0);
        TheOpenGLAPI->Clear(true, true, 0);
    }
    window.SwapBuffers();

    session.demo = LoadProductionDocument(kDemoDocument);
    if (!session.demo) return kPlayerExitNoProduction;
    session.movie = MovieOf(*session.demo);
    if (!session.movie) {
        LOG_ERROR("WinMain", "Cannot play: \"%s\" has no movie.", kDemoDocument);
        return kPlayerExitNoProduction;
    }

    PrepareForPlayback(*session.demo, session.demoNodes);

    MovieNode& movie = *session.movie;
    const float movieLength = movie.GetLength();
    const float beatsPerSecond = TempoOf(*session.demo) / 60.0f;
    LOG_INFO("WinMain", "Playing %s: %g time units at %g BPM.", videoMode ? "to video frames" : "live",
             static_cast<double>(movieLength), static_cast<double>(beatsPerSecond * 60.0f));

    if (session.audio && session.audio->HasMusic() && !session.audio->PlayMusicFromStart())
        LOG_ERROR("WinMain", "Cannot play the music (%s); playing without sound, timed by the clock.",
                  session.audio->GetLastError().c_str());
    const uint32_t startMs = Platform::Milliseconds();
    uint32_t frameIndex = 0;
    int status = kPlayerExitOk;

    while (window.IsRunning()) {
        window.HandleOneEvent();
        float t;
        if (videoMode) {
            t = static_cast<float>(frameIndex) / kVideoFramesPerTimeUnit;
        } else {
            if (window.IsEscapeDown()) break;
            const uint32_t elapsed = Platform::ElapsedMilliseconds(startMs, Platform::Milliseconds());
            t = static_cast<float>(elapsed) * beatsPerSecond / 1000.0f;
        }
        if (t > movieLength) break;  // a frame at exactly the length is still shown

        RenderMovieFrame(movie, targets, t);
        targets.Present();
        if (frameWriter && !frameWriter->Write(frameIndex)) {
            status = kPlayerExitFrameNotWritten;
            break;
        }
        window.SwapBuffers();
        ++frameIndex;
    }

    if (videoMode && status == kPlayerExitOk) LOG_INFO("WinMain", "Wrote %u frames.", frameIndex);
    else if (!videoMode) LOG_INFO("WinMain", "Played %u frames.", frameIndex);
    return status;
}
