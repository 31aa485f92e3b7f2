/*
 * Creates and owns the framebuffers and textures a frame renders through, and points the frame's
 * global uniforms at the right textures whenever a target is bound. Create sizes everything from
 * the output size, or in video mode from the fixed capture size, then clears every new framebuffer
 * except the plain-colour view of the main target. Each Bind method sets the framebuffer and
 * viewport, plus the textures the following draws may read. In video mode, Present scales the
 * capture image onto the window. The shadow map and the capture target are made only while their
 * framebuffer is still zero.
 */
#include "frame/RenderTargets.h"

#include "render/OpenGLAPI.h"
#include "render/Textures.h"
// The bindings write the frame's global uniforms; their record lives with
// the shader generator, one layer up. This file is the only place where the
// render targets reach it.
#include "shaders/GlobalUniforms.h"

namespace {

Texture* MakeTarget(int width, int height, int format, bool multisampled) {
    return CreateTargetTexture(width, height, format, nullptr, multisampled, false);
}

}  // namespace

// Create reads captureSize and videoMode, so both are set in the initialiser list before it runs.
RenderTargets::RenderTargets(Vec2 outputSize, bool video, Vec2 videoSize) : captureSize(videoSize), videoMode(video) {
    Create(outputSize);
}

void RenderTargets::Create(Vec2 outputSize) {
    Vec2 renderSize = outputSize;
    // In video mode everything renders at the capture size whatever the window size. For example,
    // a 1280×720 window with a 1920×1080 capture renders at 1920×1080, and Present scales the
    // result down to 1280×720.
    if (videoMode) {
        windowSize = outputSize;
        renderSize = captureSize;
    }
    size = renderSize;
    width = static_cast<int>(size.x);
    height = static_cast<int>(size.y);

    OpenGLAPI& gl = *TheOpenGLAPI;
    // The main depth and colour are multisampled. mainColorFramebuffer attaches the same colour
    // without depth, so BindMainColorOnly can offer mainDepth as a readable source while drawing.
    mainDepth = MakeTarget(width, height, kTextureDepth32F, true);
    mainColor = MakeTarget(width, height, kTextureRGBA16F, true);
    mainFramebuffer = gl.CreateFrameBuffer(mainDepth->glName, mainColor->glName, 0, true);
    mainColorFramebuffer = gl.CreateFrameBuffer(0, mainColor->glName, 0, true);
    dofColor = MakeTarget(width, height, kTextureRGBA16F, true);
    dofFramebuffer = gl.CreateFrameBuffer(0, dofColor->glName, 0, true);
    secondaryColor = MakeTarget(width, height, kTextureRGBA16F, false);
    secondaryFramebuffer = gl.CreateFrameBuffer(0, secondaryColor->glName, 0, false);
    squareDepth = MakeTarget(kSquareSize, kSquareSize, kTextureDepth32F, false);
    squareColor1 = MakeTarget(kSquareSize, kSquareSize, kTextureRGBA16F, false);
    squareColor2 = MakeTarget(kSquareSize, kSquareSize, kTextureRGBA16F, false);
    squareFramebuffer = gl.CreateFrameBuffer(squareDepth->glName, squareColor1->glName, squareColor2->glName, false);
    // The shadow map does not depend on the render size, so a repeated Create keeps the first one.
    if (shadowFramebuffer == 0) {
        shadowDepth = MakeTarget(kShadowMapSize, kShadowMapSize, kTextureDepth32F, false);
        shadowFramebuffer = gl.CreateFrameBuffer(shadowDepth->glName, 0, 0, false);
    }
    // The capture image is RGBA8 at the render size, which in video mode is the capture size.
    if (videoMode && screenFramebuffer == 0) {
        captureColor = MakeTarget(width, height, kTextureRGBA8, false);
        screenFramebuffer = gl.CreateFrameBuffer(0, captureColor->glName, 0, false);
    }
    for (int i = 0; i < 2; ++i) {
        pingPongColor[i] = MakeTarget(width, height, kTextureRGBA16F, false);
        pingPongFramebuffer[i] = gl.CreateFrameBuffer(0, pingPongColor[i]->glName, 0, false);
    }
    // New targets hold whatever the driver's memory held. A clip that shows
    // the previous frame (the secondary copy) or the square buffer before
    // anything was drawn there must see black, not leftovers.
    for (uint32_t framebuffer : {mainFramebuffer, dofFramebuffer, secondaryFramebuffer, squareFramebuffer,
                                 shadowFramebuffer, screenFramebuffer, pingPongFramebuffer[0],
                                 pingPongFramebuffer[1]}) {
        if (framebuffer == 0) continue;  // the window's own
        gl.BindFramebuffer(framebuffer);
        gl.Clear(true, true, 0x000000);
    }
    // Leaves the window's framebuffer bound.
    gl.BindFramebuffer(0);
}

RenderTargets::~RenderTargets() {
    if (TheOpenGLAPI == nullptr) return;  // the context went with the engine
    OpenGLAPI& gl = *TheOpenGLAPI;
    for (uint32_t framebuffer : {mainFramebuffer, mainColorFramebuffer, dofFramebuffer, secondaryFramebuffer,
                                 squareFramebuffer, screenFramebuffer, shadowFramebuffer, pingPongFramebuffer[0],
                                 pingPongFramebuffer[1]})
        gl.DeleteFrameBuffer(framebuffer);
    for (Texture* texture : {mainDepth, mainColor, dofColor, secondaryColor, squareDepth, squareColor1, squareColor2,
                             captureColor, shadowDepth, pingPongColor[0], pingPongColor[1]})
        FreeTexture(texture);
}

// For example, a 1920×1080 target gives gRenderTargetSizeRecip ≈ (0.000521, 0.000926).
void RenderTargets::BindTarget(uint32_t framebuffer, int targetWidth, int targetHeight, GlobalValues& values) {
    TheOpenGLAPI->BindFramebuffer(framebuffer);
    TheOpenGLAPI->SetViewport(0, 0, targetWidth, targetHeight, 0.0f, 1.0f);
    const float w = static_cast<float>(targetWidth), h = static_cast<float>(targetHeight);
    values.gRenderTargetSize = Vec2{w, h};
    values.gRenderTargetSizeRecip = Vec2{1.0f / w, 1.0f / h};
}

// What a scene drawn into one of the targets may read: the given depth and
// secondary images, the shadow map's texel size and the square buffers;
// never the multisampled image it draws into.
static void SetDrawingSources(const RenderTargets& targets, GlobalValues& values, const Texture* depth,
                       const Texture* secondary) {
    values.gDepthBufferSource = depth;
    values.gGBufferSourceA = nullptr;
    values.gGBufferSampleCount = 1.0f;
    values.gSecondaryTexture = secondary;
    // The shadow map's texel size, derived from kShadowMapSize.
    values.gSkylightTextureSizeRecip = 1.0f / RenderTargets::kShadowMapSize;
    values.gSquareTexture1 = targets.squareColor1;
    values.gSquareTexture2 = targets.squareColor2;
}

// The final stage may read the main depth and colour, because it no longer draws into them.
void RenderTargets::BindScreen(GlobalValues& values) {
    BindTarget(screenFramebuffer, width, height, values);
    values.gDepthBufferSource = mainDepth;
    values.gGBufferSourceA = mainColor;
    values.gSquareTexture1 = squareColor1;
    values.gSquareTexture2 = squareColor2;
}

void RenderTargets::BindMain(GlobalValues& values) {
    BindTarget(mainFramebuffer, width, height, values);
    // No depth source is set, because the main depth is attached to the target being drawn into.
    SetDrawingSources(*this, values, nullptr, secondaryColor);
}

void RenderTargets::BindMainColorOnly(GlobalValues& values) {
    BindTarget(mainColorFramebuffer, width, height, values);
    SetDrawingSources(*this, values, mainDepth, secondaryColor);
}

void RenderTargets::BindShadowMap(GlobalValues& values) {
    BindTarget(shadowFramebuffer, kShadowMapSize, kShadowMapSize, values);
    // Neither depth nor secondary image is offered while drawing the shadow map.
    SetDrawingSources(*this, values, nullptr, nullptr);
}

// Only the depth and colour sources are cleared; the other sources stay as the previous binding
// left them.
void RenderTargets::BindSquare(GlobalValues& values) {
    BindTarget(squareFramebuffer, kSquareSize, kSquareSize, values);
    values.gDepthBufferSource = nullptr;
    values.gGBufferSourceA = nullptr;
}

void RenderTargets::Present() {
    // In live mode, Present does nothing.
    if (!videoMode) return;
    // Blits to framebuffer 0, the window's own, scaling from the render size to the window size.
    TheOpenGLAPI->BlitFramebuffer(screenFramebuffer, 0, 0, 0, width, height, 0, 0,
                                  static_cast<int>(windowSize.x), static_cast<int>(windowSize.y));
}
