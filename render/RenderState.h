// The fixed-function state a pass asks for when it is bound (depth test,
// face culling, blending), and the primitives a mesh is drawn as. The OpenGL
// layer sends only what changed.
#pragma once

enum class CullMode { Front, Back, None };
enum class BlendMode {
    None,
    Additive,  // source + destination
    Alpha,     // source × alpha + destination × (1 − alpha)
};
enum class DrawPrimitive { Triangles, Lines, LineStrip, Points };

struct RenderState {
    bool depthTest = false;
    CullMode cullMode = CullMode::None;
    BlendMode blendMode = BlendMode::None;
};
