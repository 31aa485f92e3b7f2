// Every off-screen buffer a frame is drawn into: the multisampled main
// target, a second multisampled colour target for depth of field, the
// secondary copy, the 1024 × 1024 "square" target, the 2048 × 2048 shadow
// map, two ping-pong buffers for post-processing and, in video mode, the
// capture image. Each binding makes its framebuffer current, sets the
// viewport and writes the matching sizes and source textures into the frame's
// GlobalValues, so the next draws see the right inputs.
//
// Created once after the engine start-up; its size never changes.
#pragma once

#include <cstdint>

#include "core/MathTypes.h"
#include "render/Texture.h"

struct GlobalValues;

class RenderTargets {
public:
    static constexpr int kSquareSize = 1024;
    static constexpr int kShadowMapSize = 2048;
    static constexpr int kCaptureWidth = 1920;
    static constexpr int kCaptureHeight = 1080;

    // Live mode renders at `outputSize`; video mode at `videoSize` (the
    // player's 1920 × 1080 unless a tool asks for another) whatever the
    // window's size (`outputSize`), and Present scales into the window.
    RenderTargets(Vec2 outputSize, bool videoMode,
                  Vec2 videoSize = Vec2{static_cast<float>(kCaptureWidth), static_cast<float>(kCaptureHeight)});
    // Frees every texture and framebuffer (the player keeps the object until
    // exit; tests and tools make and drop them).
    ~RenderTargets();
    RenderTargets(const RenderTargets&) = delete;
    RenderTargets& operator=(const RenderTargets&) = delete;

    Vec2 GetSize() const { return size; }

    void BindScreen(GlobalValues& values);
    void BindMain(GlobalValues& values);
    void BindMainColorOnly(GlobalValues& values);
    void BindShadowMap(GlobalValues& values);
    void BindSquare(GlobalValues& values);

    // Ping-pong buffers of the post-processing: the one to write next, the
    // other one, and the colour written last.
    uint32_t CurrentPingPongFramebuffer() const { return pingPongFramebuffer[pingPongIndex]; }
    uint32_t OtherPingPongFramebuffer() const { return pingPongFramebuffer[1 - pingPongIndex]; }
    const Texture* LatestPingPongTexture() const { return pingPongColor[1 - pingPongIndex]; }
    void SwapPingPong() { pingPongIndex = 1 - pingPongIndex; }

    // Video mode: scales the capture image into the window. Live: nothing.
    void Present();

    uint32_t mainFramebuffer = 0;
    uint32_t mainColorFramebuffer = 0;
    Texture* mainDepth = nullptr;
    Texture* mainColor = nullptr;
    uint32_t dofFramebuffer = 0;
    Texture* dofColor = nullptr;
    uint32_t secondaryFramebuffer = 0;
    Texture* secondaryColor = nullptr;
    uint32_t squareFramebuffer = 0;
    Texture* squareDepth = nullptr;
    Texture* squareColor1 = nullptr;
    Texture* squareColor2 = nullptr;
    uint32_t screenFramebuffer = 0;  // 0 (the window) in live mode
    Texture* captureColor = nullptr;
    uint32_t shadowFramebuffer = 0;
    Texture* shadowDepth = nullptr;
    Texture* pingPongColor[2] = {nullptr, nullptr};
    uint32_t pingPongFramebuffer[2] = {0, 0};

    Vec2 size;
    Vec2 windowSize;
    Vec2 captureSize{static_cast<float>(kCaptureWidth), static_cast<float>(kCaptureHeight)};
    int pingPongIndex = 0;
    bool videoMode = false;

private:
    void Create(Vec2 outputSize);
    // Binds, sets the whole viewport and writes the target size.
    void BindTarget(uint32_t framebuffer, int width, int height, GlobalValues& values);
    int width = 0;
    int height = 0;
};
