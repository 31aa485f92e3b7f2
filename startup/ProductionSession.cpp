#include "startup/ProductionSession.h"

#include <optional>
#include <utility>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/System.h"
#include "frame/RenderTargets.h"
#include "graph/Document.h"
#include "loader/JSONDeserializer.h"
#include "platform/Audio.h"
#include "platform/MusicFile.h"
#include "render/OpenGLAPI.h"
#include "shaders/StubLibrary.h"
#include "startup/EngineStartup.h"
#include "startup/SessionEvents.h"
#include "timeline/MovieNode.h"
#include "timeline/MusicFit.h"
#include "timeline/Playback.h"

namespace {

constexpr const char* kMusicFile = "demo.mp3";
// Full screen without a display plays on the offscreen surface at this size.
constexpr int kHeadlessScreenWidth = 1920;
constexpr int kHeadlessScreenHeight = 1080;

std::unique_ptr<Platform::Window> OpenOutput(Platform::WindowMode mode) {
    if (mode == Platform::WindowMode::FullScreen && Platform::HasNoDisplay())
        return Platform::Window::Create(Platform::WindowMode::Headless, kHeadlessScreenWidth, kHeadlessScreenHeight);
    return Platform::Window::Create(mode);
}

// Lists the output devices, opens the default one and loads the music. Any
// failure leaves the production without sound, timed by the clock alone.
// Returns the music's length in seconds, 0 when unknown or without music.
double StartAudio(Platform::Audio& audio) {
    if (audio.Start()) {
        const std::vector<std::string> devices = audio.ListOutputDevices();
        for (size_t i = 0; i < devices.size(); ++i)
            LOG_INFO("StartAudio", "dev %d: %s\n", static_cast<int>(i + 1), devices[i].c_str());
    }
    if (!audio.IsStarted() || !audio.OpenDevice(Platform::Audio::kFrequency)) {
        REPORT_ERROR("StartAudio", DiagnosticCodes::kNoSound,
                     "Cannot open the audio device (%s); playing without sound, timed by the clock.",
                     audio.GetLastError().c_str());
        return 0.0;
    }
    // A file that is no MP3 is told here and never reaches the decoder,
    // whose own messages would say it in its words on the console.
    const Platform::MusicFileInfo music = Platform::ReadMusicFile(kMusicFile);
    if (!music.playable && !music.missing) {
        RaiseFinding(MakeFinding(DiagnosticCodes::kBadMusic, kMusicFile), LOG_TAG("StartAudio"),
                     "%s %s; playing without sound, timed by the clock.", kMusicFile, music.problem.c_str());
        return 0.0;
    }
    if (!audio.LoadMusic(kMusicFile)) {
        RaiseFinding(MakeFinding(DiagnosticCodes::kNoSound, kMusicFile), LOG_TAG("StartAudio"),
                     "Cannot load the music (%s); playing without sound, timed by the clock.",
                     audio.GetLastError().c_str());
        return 0.0;
    }
    return music.seconds;
}

std::shared_ptr<MovieNode> MovieOf(const Document& document) {
    return std::dynamic_pointer_cast<MovieNode>(document.movie.GetNode());
}

// The tempo in beats per minute from the document's properties node; the
// default when there is none or when it would stop or reverse the clock.
// The loader has told the author of a missing properties node and of a
// constant tempo that would stop the clock, at the node; the log keeps its
// own line, and only a tempo that a connected node computes is told here.
float TempoOf(const Document& document) {
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(document.properties.GetNode());
    if (!properties) {
        const TakenLogLines told;
        LOG_WARNING("TempoOf", "\"%s\" has no properties node; playing at the default %g BPM.", kDemoDocument,
                    static_cast<double>(PropertiesNode::kDefaultBpm));
        return PropertiesNode::kDefaultBpm;
    }
    const float bpm = properties->bpm.Get();
    if (!PropertiesNode::IsUsableTempo(bpm)) {
        if (TempoIsComputed(document)) {
            REPORT_WARNING("TempoOf", DiagnosticCodes::kNoTempo,
                           "\"%s\" sets a tempo of %g BPM, with which time would never pass; playing at the "
                           "default %g BPM.",
                           kDemoDocument, static_cast<double>(bpm), static_cast<double>(PropertiesNode::kDefaultBpm));
        } else {
            const TakenLogLines told;
            LOG_WARNING("TempoOf",
                        "\"%s\" sets a tempo of %g BPM, with which time would never pass; playing at the default %g "
                        "BPM.",
                        kDemoDocument, static_cast<double>(bpm), static_cast<double>(PropertiesNode::kDefaultBpm));
        }
        return PropertiesNode::kDefaultBpm;
    }
    return bpm;
}

}  // namespace

std::shared_ptr<Document> LoadProductionDocument(const char* fileName, std::vector<NodePlace>* places) {
    std::optional<std::string> text = System::ReadFile(fileName);
    if (!text) {
        // The file's finding is ReadFile's; this line is the log's.
        const TakenLogLines taken;
        LOG_ERROR("LoadProductionDocument", "Cannot play: \"%s\" cannot be read.", fileName);
        return nullptr;
    }
    LoadReport report;
    report.keepPlaces = places != nullptr;
    // What the load finds is in this document (loading.lumo or demo.lumo).
    const DiagnosticContext inFile([fileName](Diagnostic& finding) {
        if (finding.file.empty()) finding.file = fileName;
    });
    std::shared_ptr<Document> document = LoadDocument(text->c_str(), &report);
    if (!document && report.parsed) {
        Diagnostic finding = MakeFinding(DiagnosticCodes::kNoDocument, fileName);
        RaiseFinding(finding, LOG_TAG("LoadProductionDocument"),
                     "Cannot play: \"%s\" is not a document (it has no \"Document\" node).", fileName);
    } else if (!document) {
        // Not valid JSON: the loader's finding says where; this line is the log's.
        const TakenLogLines taken;
        LOG_ERROR("LoadProductionDocument", "Cannot play: \"%s\" is not a document (it is not valid JSON).", fileName);
    }
    if (places) *places = std::move(report.places);
    return document;
}

ProductionSession::ProductionSession() = default;

ProductionSession::~ProductionSession() {
    placeContext.reset();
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

int ProductionSession::Open(const SessionOptions& sessionOptions) {
    options = sessionOptions;
    if (options.placeFindings) placeContext.emplace([this](Diagnostic& finding) { demoPlaces.Complete(finding); });
    window = OpenOutput(options.mode);
    if (!window) {
        REPORT_ERROR("ProductionSession::Open", DiagnosticCodes::kOpenGL,
                     "Cannot play: no window with an OpenGL %d.%d context could be opened.", Platform::kGLMajorVersion,
                     Platform::kGLMinorVersion);
        return kPlayerExitNoOutput;
    }
    if (options.music) {
        audio = std::make_unique<Platform::Audio>();
        musicSeconds = StartAudio(*audio);
    }

    EngineStartup();
    engineStarted = true;
    if (!TheOpenGLAPI->IsAvailable()) {
        REPORT_ERROR("ProductionSession::Open", DiagnosticCodes::kOpenGL,
                     "Cannot play: the OpenGL context does not offer OpenGL %d.%d.", Platform::kGLMajorVersion,
                     Platform::kGLMinorVersion);
        return kPlayerExitNoOutput;
    }
    TheOpenGLAPI->ResetRenderState();
    LoadStubFolder(kStubFolder);
    CreateBuiltinPasses();
    const Vec2 windowSize{static_cast<float>(window->GetWidth()), static_cast<float>(window->GetHeight())};
    if (options.renderWidth > 0 && options.renderHeight > 0) {
        targets = std::make_unique<RenderTargets>(
            windowSize, true,
            Vec2{static_cast<float>(options.renderWidth), static_cast<float>(options.renderHeight)});
    } else {
        targets = std::make_unique<RenderTargets>(windowSize, false);
    }
    return kPlayerExitOk;
}

int ProductionSession::ShowLoadingScreen() {
    loading = LoadProductionDocument(kLoadingDocument);
    if (!loading) return kPlayerExitNoProduction;
    if (std::shared_ptr<MovieNode> loadingMovie = MovieOf(*loading)) {
        loadingMovie->Render(*targets, 0.0f);
    } else {
        // About the loading screen's document, not the production's.
        RaiseFinding(MakeFinding(Severity::kWarning, DiagnosticCodes::kBlackLoadingScreen, kLoadingDocument),
                     LOG_TAG("ProductionSession::ShowLoadingScreen"),
                     "\"%s\" has no movie; the loading screen stays black.", kLoadingDocument);
        TheOpenGLAPI->BindFramebuffer(0);
        TheOpenGLAPI->Clear(true, true, 0);
    }
    window->SwapBuffers();
    return kPlayerExitOk;
}

int ProductionSession::LoadDemo() {
    std::vector<NodePlace> places;
    std::shared_ptr<Document> document =
        LoadProductionDocument(kDemoDocument, options.placeFindings ? &places : nullptr);
    if (!document || !UseDemo(std::move(document), std::move(places))) return kPlayerExitNoProduction;
    return kPlayerExitOk;
}

bool ProductionSession::UseDemo(std::shared_ptr<Document> document, std::vector<NodePlace> places) {
    // What preparing the document finds is placed at its nodes.
    const FindingPlaces newPlaces(places);
    const DiagnosticContext placed([&newPlaces](Diagnostic& finding) { newPlaces.Complete(finding); });
    std::shared_ptr<MovieNode> newMovie = MovieOf(*document);
    if (!newMovie) {
        REPORT_ERROR("ProductionSession::UseDemo", DiagnosticCodes::kNoMovie, "Cannot play: \"%s\" has no movie.",
                     kDemoDocument);
        return false;
    }
    std::vector<NodePtr> nodes;
    PrepareForPlayback(*document, nodes);
    beatsPerSecond = TempoOf(*document) / 60.0f;
    if (HasMusic()) ReportMusicFit(*newMovie, beatsPerSecond * 60.0f, musicSeconds, kMusicFile);
    // The old document goes after the new one is up: stubs and textures
    // they share are not made twice.
    movie = std::move(newMovie);
    demoNodes = std::move(nodes);
    demo = std::move(document);
    demoPlaces = newPlaces;
    demoPlaceList = std::move(places);
    return true;
}

bool ProductionSession::HasMusic() const { return audio && audio->HasMusic(); }

void ProductionSession::StartMusic(double seconds) {
    if (HasMusic() && !audio->PlayMusicFrom(seconds))
        REPORT_ERROR("ProductionSession::StartMusic", DiagnosticCodes::kNoSound,
                     "Cannot play the music (%s); playing without sound, timed by the clock.",
                     audio->GetLastError().c_str());
}

float ProductionSession::MovieLength() const { return movie ? movie->GetLength() : 0.0f; }

void ProductionSession::DrawFrame(float t) {
    RenderMovieFrame(*movie, *targets, t);
    targets->Present();
}

uint32_t RunFrameLoop(ProductionSession& session, FrameClock& clock) {
    Platform::Window& window = session.Window();
    uint32_t index = 0;
    while (window.IsRunning()) {
        float t = 0.0f;
        clock.WaitForFrame();
        if (!clock.BeginFrame(index, t)) break;
        session.DrawFrame(t);
        if (!clock.EndFrame(index)) break;
        window.SwapBuffers();
        if (SessionEvents* events = session.Events()) {
            events->Frame(index, t);
            if (session.HasMusic()) {
                Platform::Audio::MusicPosition position;
                const bool heard = session.Audio()->GetMusicPosition(position);
                events->Music(heard, position.seconds, session.Audio()->GetMusicFramesPlayed());
            }
        }
        ++index;
    }
    return index;
}
