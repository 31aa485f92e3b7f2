// The fixed-function state a pass asks for when it is bound (depth test,
// face culling, blending). The OpenGL layer sends only what changed.
#pragma once

enum CullMode : int { kCullFront = 0, kCullBack = 1, kCullNone = 2 };
enum BlendMode : int { kBlendNone = 0, kBlendAdditive = 1, kBlendAlpha = 2 };

struct RenderState {
    bool depthTest = false;
    int cullMode = kCullNone;
    int blendMode = kBlendNone;
};
