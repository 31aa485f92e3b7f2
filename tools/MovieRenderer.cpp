/*
 * Implements the headless movie renderer. Load clears any earlier movie, loads the document
 * through the DocumentInspector, reports its passes, takes the movie and tempo from FindMovie,
 * then evaluates the document once. Each render call holds the inspector's placing context, so
 * findings raised while drawing are placed at nodes and library files. RenderFrame then reads the
 * capture image back, while RenderUnread skips that read. Until Load has found a movie, every
 * render call returns at once.
 */
#include "tools/MovieRenderer.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/EngineEvents.h"
#include "core/Logger.h"
#include "core/ProfileSpan.h"
#include "frame/RenderTargets.h"
#include "graph/Document.h"
#include "timeline/MovieNode.h"
#include "timeline/Playback.h"

MovieRenderer::MovieRenderer(int width, int height) {
    const Vec2 size{static_cast<float>(width), static_cast<float>(height)};
    targets = std::make_unique<RenderTargets>(size, true, size);
    // The capture is built over the targets, so the targets must exist first.
    capture = std::make_unique<CaptureImage>(*targets);
}

DocumentMovie FindMovie(const Document& document, const std::string& path) {
    DocumentMovie found;
    // Null both when the movie slot is empty and when it holds something other than a MovieNode.
    found.movie = std::dynamic_pointer_cast<MovieNode>(document.movie.GetNode());
    if (!found.movie) {
        REPORT_ERROR("MovieRenderer::Load", DiagnosticCodes::kNoMovie, "%s has no movie: there is nothing to render.",
                     path.c_str());
        return found;
    }
    found.tempo = DocumentTempo(document);
    return found;
}

float DocumentMovie::Length() const { return movie ? movie->GetLength() : 0.0f; }

// The document's nodes free their programs and meshes, and the targets their
// textures, through the OpenGL layer: both go while the engine is up.
MovieRenderer::~MovieRenderer() = default;

LoadOutcome MovieRenderer::Load(const std::string& path) {
    // Cleared first, so a failed load leaves Length() at 0 and the render calls doing nothing,
    // rather than playing an earlier document's movie.
    movie.reset();
    tempo = 0.0f;
    const LoadOutcome outcome = inspector.Load(path);
    if (outcome != LoadOutcome::Loaded) return outcome;
    const DiagnosticContext placing = inspector.PlaceFindings();
    inspector.ReportPasses(false, false);
    const DocumentMovie found = FindMovie(*inspector.GetDocument(), path);
    // A document without a movie gives the same outcome as one without a "Document" node.
    if (!found.movie) return LoadOutcome::NoDocument;
    movie = found.movie;
    tempo = found.tempo;
    // As the player does before its first frame.
    std::vector<NodePtr> prepared;
    PrepareForPlayback(*inspector.GetDocument(), prepared);
    return LoadOutcome::Loaded;
}

float MovieRenderer::Length() const { return movie ? movie->GetLength() : 0.0f; }

bool MovieRenderer::RenderFrame(float t) {
    if (!movie) return false;
    {
        const DiagnosticContext placing = inspector.PlaceFindings();
        RenderMovieFrame(*movie, *targets, t);
    }
    // Static, so the span's name is built once and not on every frame.
    static const std::string kReadBackSpan = "read-back";
    const ProfileSpan span(kReadBackSpan, SpanKind::Transfer);
    return capture->Read();
}

void MovieRenderer::RenderUnread(float t) {
    if (!movie) return;
    const DiagnosticContext placing = inspector.PlaceFindings();
    RenderMovieFrame(*movie, *targets, t);
}

FrameCarry MovieRenderer::CarryAt(float t, float toSquareBefore) {
    if (!movie) return {};
    const DiagnosticContext placing = inspector.PlaceFindings();
    // The frame time is fired before the carry is computed, so time sources already follow `t`
    // when the clips' flags are read.
    FrameTimeEvent().Fire(t);
    return movie->CarryAt(t, toSquareBefore);
}
