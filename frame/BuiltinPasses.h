// The engine's own passes: the shadow pass every Solid Material draws its
// shadow stage with, and the five full-screen passes of the post-processing
// chain (depth of field, a separable Gaussian blur on a reduced copy, and the
// final blend onto the screen), together with the full-screen quad they draw.
//
// One instance per process, TheBuiltinPasses (startup/EngineStartup.h), made by
// CreateBuiltinPasses once the stub library is loaded. The full-screen passes
// compile at construction; the shadow pass compiles when first bound.
#pragma once

#include <memory>
#include <string>

class MeshBuffer;
class Pass;
class RenderTargets;
struct GlobalValues;

class BuiltinPasses {
public:
    BuiltinPasses();
    ~BuiltinPasses();
    BuiltinPasses(const BuiltinPasses&) = delete;
    BuiltinPasses& operator=(const BuiltinPasses&) = delete;

    // Once per frame, after the scenes drew into the main target: depth of
    // field (when gPPDofEnabled ≥ 0.5), the halving Gaussian blur and the
    // blend onto targets.screenFramebuffer, which stays bound. Writes
    // gDepthBufferSource, gGBufferSourceA, gPPGauss, gPPGaussPixelSize and
    // gPPGaussRelativeSize into `values`.
    void PostProcess(RenderTargets& targets, GlobalValues& values);

    // Number of halving blits for a render width: ceil(log2(width / 256)),
    // never negative.
    static int HalvingCount(int width);

    // What a profile calls the draws of `pass`: its node's name; for the
    // built-in passes (which have none) what they do; for another pass
    // without a name (a Solid Material makes its own) `owner`, the name of
    // the material that draws with it, when that has one.
    static const std::string& SpanName(const Pass& pass, const std::string& owner = {});

    std::shared_ptr<Pass> shadowPass;
    std::shared_ptr<Pass> blurHorizontalFirstPass;
    std::shared_ptr<Pass> blurHorizontalPass;
    std::shared_ptr<Pass> blurVerticalPass;
    std::shared_ptr<Pass> blendPass;
    std::shared_ptr<Pass> depthOfFieldPass;
    MeshBuffer* quad = nullptr;

private:
    void Draw(Pass& pass, const GlobalValues& values);
};

// The process-wide instance; null until the engine start-up makes it.
extern BuiltinPasses* TheBuiltinPasses;
