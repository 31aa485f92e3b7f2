// The stub library in engine/main: every stub file analyses without a
// metadata error under the name the library registers it by, the stubs the
// engine asks for read and write what the engine feeds and expects, and the
// two stages of every program the engine builds fit together.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Logger.h"
#include "graph/ValueTypes.h"
#include "shaders/StubAnalyzer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FileBytes.h"

namespace {

const std::filesystem::path kStubRoot = std::filesystem::path(LUMO_SOURCE_DIR) / "engine" / "main";

struct LibraryStub {
    std::string name;  // path below the root, "/" between folders, no extension
    std::string text;
};

// Every ".shader" file below the root, in name order.
std::vector<LibraryStub> ReadLibrary() {
    std::vector<LibraryStub> stubs;
    if (!std::filesystem::is_directory(kStubRoot)) return stubs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kStubRoot)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".shader") continue;
        std::filesystem::path relative = std::filesystem::relative(entry.path(), kStubRoot);
        relative.replace_extension();
        stubs.push_back({relative.generic_string(), FileBytes(entry.path())});
    }
    std::sort(stubs.begin(), stubs.end(), [](const LibraryStub& a, const LibraryStub& b) { return a.name < b.name; });
    return stubs;
}

// The analysed library, by stub name; analysed once for the whole suite.
const std::map<std::string, std::shared_ptr<const StubMetadata>>& Library() {
    static const auto library = [] {
        std::map<std::string, std::shared_ptr<const StubMetadata>> analysed;
        for (const LibraryStub& stub : ReadLibrary())
            analysed[stub.name] = std::shared_ptr<const StubMetadata>(StubAnalyzer::FromText(stub.text.c_str()));
        return analysed;
    }();
    return library;
}

const StubMetadata* Find(const std::string& name) {
    auto it = Library().find(name);
    return it == Library().end() ? nullptr : it->second.get();
}

const StubVariable* FindVariable(const std::vector<StubVariable>& list, const std::string& name) {
    for (const StubVariable& v : list)
        if (v.name == name) return &v;
    return nullptr;
}

const StubGlobal* FindGlobal(const StubMetadata& metadata, const std::string& name) {
    for (const StubGlobal& g : metadata.globals)
        if (g.name == name) return &g;
    return nullptr;
}

const StubParam* FindParam(const StubMetadata& metadata, const std::string& name) {
    for (const StubParam& p : metadata.params)
        if (*p.name == name) return &p;
    return nullptr;
}

const char* const kSolidVertex = "material/solid/solidPass-vertex";
const char* const kSolidFragment = "material/solid/solidPass-fragment";
const char* const kShadowVertex = "material/solid/shadowPass-vertex";
const char* const kShadowFragment = "material/solid/shadowPass-fragment";
const char* const kFullscreenVertex = "postprocess/fullscreen-vertex";

// Stubs that documents plug into a parameter of another stub (they return
// a value) and full-screen fragment stubs documents may draw overlays with.
const std::vector<std::string> kValueStubs = {"general/colour", "general/texture", "general/noise",
                                              "general/pulse",  "general/mix",     "general/multiply"};
const std::vector<std::string> kOverlayStubs = {"general/fullscreen-colour"};

}  // namespace

TEST(StubLibraryText, EveryStubFileAnalysesCleanlyUnderItsLibraryName) {
    std::vector<LibraryStub> stubs = ReadLibrary();
    ASSERT_FALSE(stubs.empty()) << "no stub files below " << kStubRoot;
    for (const LibraryStub& stub : stubs) {
        SCOPED_TRACE(stub.name);
        LogCapture log;
        std::unique_ptr<StubMetadata> metadata = StubAnalyzer::FromText(stub.text.c_str());
        ASSERT_TRUE(metadata) << log.All();
        EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
        EXPECT_EQ(log.CountLevel(kLogWarning), 0) << log.All();
        // The builder names the stub in its messages by :name; keeping it equal
        // to the library name makes those messages point at the file.
        EXPECT_EQ(metadata->name, stub.name);
        // The code is a function body introduced by the SHADER macro.
        EXPECT_NE(metadata->code.find("SHADER"), std::string::npos);
        // Only the slot types a stub node can make: a parameter of another type
        // could never be connected and would fail every build.
        for (const StubParam& param : metadata->params) {
            SCOPED_TRACE(*param.name);
            EXPECT_TRUE(param.type == kFloat || param.type == kVec2 || param.type == kVec3 || param.type == kVec4 ||
                        param.type == kTexture);
        }
    }
}

TEST(StubLibraryText, EngineStubsProvideWhatTheEngineFeedsAndExpects) {
    struct Global {
        std::string name;
        bool multisample;
    };
    struct Case {
        std::string stub;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        std::vector<Global> globals;
    };
    // Outputs: the colour attachment 0 of every target is GBufferTargetA.
    // Multisampled globals are the main and depth-of-field targets; the shadow
    // map is a plain depth texture without comparison mode, so it is read as
    // a sampler2D.
    const std::vector<Case> cases = {
        {"uber", {}, {}, {}},
        {kSolidVertex, {"aPosition", "aNormal", "aTexCoord"}, {}, {{"gTransformation", false}}},
        {kSolidFragment,
         {},
         {"GBufferTargetA"},
         {{"gSkylightDirection", false},
          {"gSkylightColor", false},
          {"gSkylightAmbient", false},
          {"gSkylightTexture", false},
          {"gSkylightTextureSizeRecip", false},
          {"gSkylightSpread", false},
          {"gSkylightSampleSpread", false}}},
        {kShadowVertex, {"aPosition"}, {}, {{"gTransformation", false}}},
        {kShadowFragment, {}, {"GBufferTargetA"}, {}},
        {kFullscreenVertex, {"aPosition", "aTexCoord"}, {}, {}},
        {"postprocess/depth-of-field",
         {},
         {"GBufferTargetA"},
         {{"gGBufferSourceA", true},
          {"gDepthBufferSource", true},
          {"gGBufferSampleCount", false},
          {"gPPDofFocusDistance", false},
          {"gPPDofBlur", false}}},
        {"postprocess/gaussianblur-horizontal-first",
         {},
         {"GBufferTargetA"},
         {{"gPPGauss", false}, {"gPPGaussPixelSize", false}, {"gPPGaussRelativeSize", false}}},
        {"postprocess/gaussianblur-horizontal",
         {},
         {"GBufferTargetA"},
         {{"gPPGauss", false}, {"gPPGaussPixelSize", false}, {"gPPGaussRelativeSize", false}}},
        {"postprocess/gaussianblur-vertical",
         {},
         {"GBufferTargetA"},
         {{"gPPGauss", false}, {"gPPGaussPixelSize", false}, {"gPPGaussRelativeSize", false}}},
        {"postprocess/gaussianblur-blend-msaa",
         {},
         {"GBufferTargetA"},
         {{"gGBufferSourceA", true}, {"gGBufferSampleCount", false}, {"gPPGauss", false},
          {"gPPGaussRelativeSize", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stub);
        const StubMetadata* metadata = Find(c.stub);
        ASSERT_NE(metadata, nullptr) << "missing from the library";
        for (const std::string& input : c.inputs) EXPECT_NE(FindVariable(metadata->inputs, input), nullptr) << input;
        for (const std::string& output : c.outputs)
            EXPECT_NE(FindVariable(metadata->outputs, output), nullptr) << output;
        for (const Global& expected : c.globals) {
            const StubGlobal* global = FindGlobal(*metadata, expected.name);
            ASSERT_NE(global, nullptr) << expected.name;
            EXPECT_EQ(global->multisample, expected.multisample) << expected.name;
            EXPECT_FALSE(global->shadow) << expected.name;
        }
    }

    // "uber" goes into both stages of every program: it may neither take
    // parameters nor declare stage variables, and it must give the uniform
    // block a member, which GLSL requires to be non-empty.
    const StubMetadata* uber = Find("uber");
    ASSERT_NE(uber, nullptr);
    EXPECT_TRUE(uber->params.empty());
    EXPECT_TRUE(uber->inputs.empty());
    EXPECT_TRUE(uber->outputs.empty());
    EXPECT_FALSE(uber->globals.empty());
    EXPECT_EQ(uber->returnType, kNone);

    // The Solid Material shows the solid fragment stub's parameters as its
    // slots: a colour and an optional texture.
    const StubMetadata* solid = Find(kSolidFragment);
    ASSERT_NE(solid, nullptr);
    const StubParam* colour = FindParam(*solid, "colour");
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->type, kVec4);
    EXPECT_TRUE(std::any_of(solid->params.begin(), solid->params.end(),
                            [](const StubParam& p) { return p.type == kTexture; }));
}

TEST(StubLibraryText, StagesOfEveryProgramFitTogether) {
    struct Program {
        std::string vertex;
        std::string fragment;
        std::vector<std::string> plugged;  // value stubs fed into the fragment stage
    };
    std::vector<Program> programs = {
        {kSolidVertex, kSolidFragment, {}},
        {kShadowVertex, kShadowFragment, {}},
        {kFullscreenVertex, "postprocess/depth-of-field", {}},
        {kFullscreenVertex, "postprocess/gaussianblur-horizontal-first", {}},
        {kFullscreenVertex, "postprocess/gaussianblur-horizontal", {}},
        {kFullscreenVertex, "postprocess/gaussianblur-vertical", {}},
        {kFullscreenVertex, "postprocess/gaussianblur-blend-msaa", {}},
    };
    for (const std::string& overlay : kOverlayStubs) programs.push_back({kFullscreenVertex, overlay, {}});
    for (const std::string& value : kValueStubs) {
        programs.push_back({kSolidVertex, kSolidFragment, {value}});
        programs.push_back({kFullscreenVertex, kOverlayStubs.front(), {value}});
    }

    for (const Program& program : programs) {
        SCOPED_TRACE(program.vertex + " + " + program.fragment +
                     (program.plugged.empty() ? std::string() : " + " + program.plugged.front()));
        const StubMetadata* vertex = Find(program.vertex);
        const StubMetadata* fragment = Find(program.fragment);
        ASSERT_NE(vertex, nullptr);
        ASSERT_NE(fragment, nullptr);

        std::vector<const StubMetadata*> fragmentStubs = {fragment};
        for (const std::string& name : program.plugged) {
            const StubMetadata* plugged = Find(name);
            ASSERT_NE(plugged, nullptr) << name;
            EXPECT_EQ(plugged->returnType, kVec4) << name << " plugs into vec4 parameters";
            EXPECT_TRUE(plugged->outputs.empty()) << name;
            fragmentStubs.push_back(plugged);
        }

        // A fragment input that the vertex stage does not write fails to link;
        // matching names must agree on the type.
        for (const StubMetadata* stub : fragmentStubs) {
            for (const StubVariable& input : stub->inputs) {
                const StubVariable* written = FindVariable(vertex->outputs, input.name);
                ASSERT_NE(written, nullptr) << stub->name << " reads " << input.name;
                EXPECT_EQ(written->type, input.type) << input.name;
            }
        }
        // Outputs of one stage are declared once per stub, without merging:
        // two stubs of the same stage must not write the same variable.
        std::set<std::string> outputs;
        for (const StubMetadata* stub : fragmentStubs)
            for (const StubVariable& output : stub->outputs)
                EXPECT_TRUE(outputs.insert(output.name).second) << output.name;
    }
}
