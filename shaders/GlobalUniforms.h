// The engine-wide values every stub may read (":global" lines): their ids,
// names and types, and the GlobalValues record the renderer fills each frame
// and hands down to the passes. Non-texture globals become members of the
// "Uniforms" block; texture globals become samplers.
#pragma once

#include <cstddef>
#include <string_view>

#include "graph/ValueTypes.h"

enum GlobalUniform : int {
    gTime = 0,
    gCamera,
    gWorld,
    gView,
    gProjection,
    gTransformation,
    gSkylightCamera,
    gSkylightProjection,
    gSkylightTransformation,
    gSkylightTexture,
    gSkylightTextureSizeRecip,
    gSkylightDirection,
    gSkylightColor,
    gSkylightAmbient,
    gSkylightSpread,
    gSkylightSampleSpread,
    gRenderTargetSize,
    gRenderTargetSizeRecip,
    gViewportSize,
    gPixelSize,
    gDiffuseColor,
    gAmbientColor,
    gDepthBias,
    gDepthBufferSource,
    gGBufferSourceA,
    gGBufferSampleCount,
    gSecondaryTexture,
    gPPGauss,
    gPPGaussPixelSize,
    gPPGaussRelativeSize,
    gPPDofEnabled,
    gPPDofFocusDistance,
    gPPDofBlur,
    gDirectToScreen,
    gDirectToSquare,
    gSquareTexture1,
    gSquareTexture2,
    NotAGlobal,  // 37: uniforms and samplers fed by a node
};

constexpr int kGlobalUniformCount = NotAGlobal;

// One member per global, in id order, each as wide as its value.
struct GlobalValues {
    float gTime;
    Matrix gCamera;
    Matrix gWorld;
    Matrix gView;
    Matrix gProjection;
    Matrix gTransformation;
    Matrix gSkylightCamera;
    Matrix gSkylightProjection;
    Matrix gSkylightTransformation;
    const Texture* gSkylightTexture;
    float gSkylightTextureSizeRecip;
    Vec3 gSkylightDirection;
    Vec3 gSkylightColor;
    float gSkylightAmbient;
    float gSkylightSpread;
    float gSkylightSampleSpread;
    Vec2 gRenderTargetSize;
    Vec2 gRenderTargetSizeRecip;
    Vec2 gViewportSize;
    Vec2 gPixelSize;
    Vec4 gDiffuseColor;
    Vec4 gAmbientColor;
    float gDepthBias;
    const Texture* gDepthBufferSource;
    const Texture* gGBufferSourceA;
    float gGBufferSampleCount;
    const Texture* gSecondaryTexture;
    const Texture* gPPGauss;
    Vec2 gPPGaussPixelSize;
    Vec2 gPPGaussRelativeSize;
    float gPPDofEnabled;
    float gPPDofFocusDistance;
    float gPPDofBlur;
    float gDirectToScreen;
    float gDirectToSquare;
    const Texture* gSquareTexture1;
    const Texture* gSquareTexture2;
};

struct GlobalUniformInfo {
    const char* name;   // empty for the closing row
    int id;             // -1 for the closing row
    ValueType valueType;
    size_t offset;      // of the member in GlobalValues
};

class GlobalUniformTable {
public:
    // Rows in id order, closed by {"", -1}.
    static const GlobalUniformInfo* Rows();
    // Id of the global with exactly this name, or -1.
    static int FindByName(std::string_view name);
    static ValueType TypeOf(int id);
    // Address of the member for `id` in `values` (null for an id out of range).
    static const void* ValueOf(const GlobalValues& values, int id);
    static void* ValueOf(GlobalValues& values, int id);
    // The texture a texture global refers to (null when none, or not a texture).
    static const Texture* TextureOf(const GlobalValues& values, int id);
};
