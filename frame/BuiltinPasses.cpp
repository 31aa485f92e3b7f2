/*
 * Builds and runs the engine's own passes. The constructor looks up library stubs, gives the five
 * full-screen passes the full-screen vertex stub, compiles them and uploads one quad mesh; the
 * shadow pass is configured but not compiled. PostProcess runs once per frame. It resolves the
 * main image, or a depth-of-field version of it, into the ping-pong buffers, halves a copy to at
 * most 256 pixels wide, blurs it horizontally then vertically, and blends the sharp and blurred
 * images onto the screen framebuffer. Draw binds a pass with the frame's values and draws the
 * quad. SpanName labels passes for profiling.
 */
#include "frame/BuiltinPasses.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/ProfileSpan.h"
#include "frame/RenderTargets.h"
#include "render/MeshBuffer.h"
#include "render/OpenGLAPI.h"
#include "render/VertexFormat.h"
#include "shaders/GlobalUniforms.h"
// The one place where render/ reaches back into shaders/: the built-in
// passes are Pass nodes built from library stubs like any document's pass,
// so they take the graph node and the stub library as they are rather than
// duplicating program building and uniform feeding here.
#include "shaders/Pass.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"

// While this is null, SpanName cannot recognise the built-in passes and falls back to the owner's
// name or "unnamed pass".
BuiltinPasses* TheBuiltinPasses = nullptr;

namespace {

// The blur runs on a copy at most this wide.
constexpr float kBlurWidthRecip = 0.00390625f;  // 1 / 256

// A library stub the post-processing needs, or null (logged once per name).
NodePtr FindStub(const std::string& name) {
    // A missing library is reported under the constructor's tag, since the constructor is the
    // caller in this file; the pass then receives a null stub.
    if (TheStubLibrary == nullptr) {
        REPORT_ERROR("BuiltinPasses::BuiltinPasses", DiagnosticCodes::kInternal,
                     "No stub library: stub '%s' is missing.", name.c_str());
        return nullptr;
    }
    try {
        // Find throws std::out_of_range for an unknown name. Catching it here lets start-up go on
        // with that one pass lacking a program.
        return TheStubLibrary->Find(name);
    } catch (const std::out_of_range&) {
        TheStubLibrary->ReportMissingStub(
            name, Severity::kError, LOG_TAG("BuiltinPasses::BuiltinPasses"),
            "Shader stub '" + name + "' is not in the stub library: its built-in pass has no program.");
        return nullptr;
    }
}

// The quad upload takes kQuadVertices in this layout, so the size check catches any padding
// between the two arrays.
struct QuadVertex {
    float position[3];
    float texCoord[2];
};
static_assert(sizeof(QuadVertex) == 20, "the quad's vertices are three plus two floats");

// The four corners span clip space from -1 to 1, with texture coordinates 0 to 1, so texture
// coordinate (0, 0) falls at the bottom-left of the target.
const QuadVertex kQuadVertices[4] = {
    {{-1.f, -1.f, 0.f}, {0.f, 0.f}},
    {{1.f, -1.f, 0.f}, {1.f, 0.f}},
    {{-1.f, 1.f, 0.f}, {0.f, 1.f}},
    {{1.f, 1.f, 0.f}, {1.f, 1.f}},
};
// Two triangles, 0-1-2 and 2-1-3, share the diagonal from corner 1 to corner 2.
const uint32_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

}  // namespace

BuiltinPasses::BuiltinPasses()
    : shadowPass(std::make_shared<Pass>()),
      blurHorizontalFirstPass(std::make_shared<Pass>()),
      blurHorizontalPass(std::make_shared<Pass>()),
      blurVerticalPass(std::make_shared<Pass>()),
      blendPass(std::make_shared<Pass>()),
      depthOfFieldPass(std::make_shared<Pass>()) {
    const NodePtr fullscreenVertex = FindStub("postprocess/fullscreen-vertex");
    const NodePtr blurHorizontalFirst = FindStub("postprocess/gaussianblur-horizontal-first");
    const NodePtr blurHorizontal = FindStub("postprocess/gaussianblur-horizontal");
    const NodePtr blurVertical = FindStub("postprocess/gaussianblur-vertical");
    const NodePtr blend = FindStub("postprocess/gaussianblur-blend-msaa");
    const NodePtr depthOfField = FindStub("postprocess/depth-of-field");

    // A stub FindStub could not find is handed on as null. PostProcess checks HasProgram on each
    // pass before drawing with it.
    const std::pair<Pass*, NodePtr> fullscreen[] = {
        {blurHorizontalPass.get(), blurHorizontal}, {blurHorizontalFirstPass.get(), blurHorizontalFirst},
        {blurVerticalPass.get(), blurVertical},     {blendPass.get(), blend},
        {depthOfFieldPass.get(), depthOfField},
    };
    for (const auto& [pass, fragment] : fullscreen) {
        pass->SetStubs(fullscreenVertex, fragment);
        pass->renderState.depthTest = false;
        pass->SetBlendingDefault(1.0f);  // no blending
        pass->SetFaceModeDefault(0.5f);  // no culling
        pass->Evaluate();                // compiles now, during start-up
    }

    // Without a vertex format registry, quad stays null. Draw then binds the pass but draws
    // nothing.
    if (TheVertexFormatRegistry != nullptr) {
        quad = TheVertexFormatRegistry->CreateMeshBuffer();
        quad->SetIndexCount(6);
        quad->UploadIndices(kQuadIndices);
        quad->SetFormat(TheVertexFormatRegistry->GetFormat(3), 4);
        quad->UploadVertices(kQuadVertices);
    }

    // Unlike the full-screen passes, the shadow pass keeps depth testing on and is not evaluated
    // here.
    shadowPass->SetStubs(FindStub("material/solid/shadowPass-vertex"), FindStub("material/solid/shadowPass-fragment"));
    shadowPass->renderState.depthTest = true;
    shadowPass->SetBlendingDefault(0.0f);  // alpha blending
    shadowPass->SetFaceModeDefault(1.0f);  // cull back faces
}

BuiltinPasses::~BuiltinPasses() {
    // Only the five full-screen passes are detached before their pointers are released; the shadow
    // pass is simply reset.
    for (Pass* pass : {blurHorizontalFirstPass.get(), blurHorizontalPass.get(), blurVerticalPass.get(),
                       blendPass.get(), depthOfFieldPass.get()})
        pass->DetachFromAll();
    // The quad goes back to the registry that made it, when that registry still exists; the
    // pointer is cleared either way.
    if (TheVertexFormatRegistry != nullptr) TheVertexFormatRegistry->ReleaseMeshBuffer(quad);
    quad = nullptr;
    shadowPass.reset();
    blurHorizontalFirstPass.reset();
    blurHorizontalPass.reset();
    blurVerticalPass.reset();
    blendPass.reset();
    depthOfFieldPass.reset();
}

// For example, width 1920 gives 1920/256 = 7.5 and log2 ≈ 2.91, which ceils to 3 halvings: 960,
// 480, 240. Width 256 gives 0, and any narrower width gives a negative value, which is clamped to
// 0.
int BuiltinPasses::HalvingCount(int width) {
    const float halvings = std::ceil(std::log2(static_cast<float>(width) * kBlurWidthRecip));
    // Also catches the -inf of a zero width before it is converted.
    return halvings > 0.f ? static_cast<int>(halvings) : 0;
}

// The own name wins, then identity by pointer with a built-in pass, then `owner`. The returned
// reference points at a static, at the pass's name or at `owner`, so it must not be kept longer
// than that string lives.
const std::string& BuiltinPasses::SpanName(const Pass& pass, const std::string& owner) {
    static const std::string kUnnamed = "unnamed pass";
    static const std::string kShadow = "shadow pass";
    static const std::string kDepthOfField = "depth of field";
    static const std::string kBlurHorizontal = "blur horizontal";
    static const std::string kBlurVertical = "blur vertical";
    static const std::string kBlend = "blend";
    if (!pass.GetName().empty()) return pass.GetName();
    const BuiltinPasses* builtin = TheBuiltinPasses;
    if (builtin == nullptr) return owner.empty() ? kUnnamed : owner;
    if (&pass == builtin->shadowPass.get()) return kShadow;
    if (&pass == builtin->depthOfFieldPass.get()) return kDepthOfField;
    // Both horizontal blur passes share one label in the profile.
    if (&pass == builtin->blurHorizontalFirstPass.get() || &pass == builtin->blurHorizontalPass.get())
        return kBlurHorizontal;
    if (&pass == builtin->blurVerticalPass.get()) return kBlurVertical;
    if (&pass == builtin->blendPass.get()) return kBlend;
    return owner.empty() ? kUnnamed : owner;
}

// The profile span also covers binding. With no program or no quad, the pass is bound but nothing
// is drawn.
void BuiltinPasses::Draw(Pass& pass, const GlobalValues& values) {
    const ProfileSpan span(SpanName(pass), SpanKind::Pass);
    pass.Bind(values);
    if (!pass.HasProgram() || quad == nullptr) return;
    // One instance of the quad is drawn with the attribute layout the pass's program expects.
    quad->Draw(pass.GetProgramAttributes(), 1, DrawPrimitive::Triangles);
}

void BuiltinPasses::PostProcess(RenderTargets& targets, GlobalValues& values) {
    static const std::string kSpan = "post-processing";
    const ProfileSpan span(kSpan, SpanKind::Stage);
    // Assumes the OpenGL layer exists for the whole call.
    OpenGLAPI& gl = *TheOpenGLAPI;
    const Vec2 size = targets.GetSize();
    const int w = static_cast<int>(size.x);
    const int h = static_cast<int>(size.y);

    // 1. The sharp image, resolved into the latest ping-pong buffer.
    const Texture* sharp = targets.mainColor;
    // Without depth of field, the multisampled main image is resolved by a blit into the current
    // ping-pong buffer. The swap then makes that buffer the latest.
    if (values.gPPDofEnabled < 0.5f) {
        gl.BlitFramebuffer(targets.mainFramebuffer, targets.CurrentPingPongFramebuffer(), 0, 0, w, h, 0, 0, w, h);
        targets.SwapPingPong();
    } else {
        // Also taken for a NaN flag.
        depthOfFieldPass->Evaluate();
        if (depthOfFieldPass->HasProgram()) {
            gl.BindFramebuffer(targets.dofFramebuffer);
            gl.SetViewport(0, 0, w, h, 0.f, 1.f);
            // Depth of field reads the main colour and depth and draws into the multisampled dof
            // target, which the next blit resolves into a ping-pong buffer.
            values.gGBufferSourceA = targets.mainColor;
            values.gDepthBufferSource = targets.mainDepth;
            Draw(*depthOfFieldPass, values);
            gl.BlitFramebuffer(targets.dofFramebuffer, targets.CurrentPingPongFramebuffer(), 0, 0, w, h, 0, 0, w, h);
            targets.SwapPingPong();
        }
        // The blend at the end reads this texture as the sharp image.
        sharp = targets.dofColor;
    }

    // 2. The blur on a copy at most 256 pixels wide.
    blurHorizontalFirstPass->Evaluate();
    blurHorizontalPass->Evaluate();
    blurVerticalPass->Evaluate();
    // All three blur programs must exist. Otherwise the blur is skipped, and the blend receives
    // the unblurred resolve as its "blurred" input.
    if (blurHorizontalFirstPass->HasProgram() && blurHorizontalPass->HasProgram() && blurVerticalPass->HasProgram()) {
        int reducedW = w;
        int reducedH = h;
        // Each blit reads the buffer written last and writes half its area into the other. For
        // 1920×1080 the copy shrinks to 960×540, 480×270 and then 240×135, always in the
        // lower-left corner of full-size textures.
        for (int n = HalvingCount(w); n > 0; --n) {
            gl.BlitFramebuffer(targets.OtherPingPongFramebuffer(), targets.CurrentPingPongFramebuffer(), 0, 0,
                               reducedW, reducedH, 0, 0, reducedW / 2, reducedH / 2);
            targets.SwapPingPong();
            reducedW /= 2;
            reducedH /= 2;
        }
        // The share of the texture the reduced copy covers, for example 240/1920 = 0.125 and
        // 135/1080 = 0.125.
        values.gPPGaussRelativeSize = Vec2{static_cast<float>(reducedW) / static_cast<float>(w),
                                           static_cast<float>(reducedH) / static_cast<float>(h)};
        // The texel size is that of the full-size texture, because the reduced copy never gets its
        // own texture.
        values.gPPGaussPixelSize = Vec2{1.f / static_cast<float>(w), 1.f / static_cast<float>(h)};
        // Horizontal-first, then vertical. Each pass reads the latest ping-pong texture and writes
        // the other buffer, and the swap after it hands its result on.
        for (Pass* pass : {blurHorizontalFirstPass.get(), blurVerticalPass.get()}) {
            gl.BindFramebuffer(targets.CurrentPingPongFramebuffer());
            values.gPPGauss = targets.LatestPingPongTexture();
            gl.SetViewport(0, 0, w, h, 0.f, 1.f);
            // The whole buffer is cleared before the viewport shrinks, so everything outside the
            // reduced corner is black.
            gl.Clear(true, false, 0x000000);
            gl.SetViewport(0, 0, reducedW, reducedH, 0.f, 1.f);
            Draw(*pass, values);
            targets.SwapPingPong();
        }
    }

    // 3. The blend of the sharp and the blurred image onto the screen.
    blendPass->Evaluate();
    // Without a blend program, the screen framebuffer is never bound and nothing reaches it this
    // frame.
    if (!blendPass->HasProgram()) return;
    gl.BindFramebuffer(targets.screenFramebuffer);
    gl.SetViewport(0, 0, w, h, 0.f, 1.f);
    // This is the blurred corner, or the sharp resolve when the blur was skipped.
    values.gPPGauss = targets.LatestPingPongTexture();
    values.gGBufferSourceA = sharp;
    Draw(*blendPass, values);
}
