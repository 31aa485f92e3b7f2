// Every program the engine builds from the stub library, and each general
// stub plugged into the stubs documents feed them to: built with the real
// ShaderBuilder from the library as LoadStubFolder registers it, both stages
// checked by the Khronos reference compiler (glslangValidator) and linked on
// the headless context.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/Texture.h"
#include "core/Logger.h"
#include "nodes/scene/TextureNode.h"
#include "graph/ValueNode.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "tests/support/EngineStubs.h"
#include "tests/support/LogCapture.h"
#include "tests/support/FileBytes.h"

namespace {

const char* const kValidator = "/usr/bin/glslangValidator";

// A fresh stub node with a library stub's text, as documents and materials
// make their own nodes.
std::shared_ptr<StubNode> Copy(const std::shared_ptr<StubNode>& stub) {
    auto copy = std::make_shared<StubNode>();
    copy->SetText(stub->GetText());
    return copy;
}

std::string Validate(const std::string& label, const std::string& stage, const std::string& text) {
    std::string safe = label;
    for (char& c : safe)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const std::string path = ::testing::TempDir() + "lumo_stub_" + safe + "." + stage;
    const std::string output = path + ".log";
    std::ofstream(path) << text;
    const int rc = std::system((std::string(kValidator) + " -S " + stage + " " + path + " > " + output + " 2>&1").c_str());
    if (rc == 0) return std::string();
    return FileBytes(output) + "\n" + text;
}

struct Program {
    std::string label;
    std::shared_ptr<StubNode> vertex;
    std::shared_ptr<StubNode> fragment;
};

class StubLibraryBuild : public EngineStubsTest {
protected:
    std::shared_ptr<ShaderSource> Build(const Program& program) {
        return ShaderBuilder::FromStubs(program.vertex, program.fragment,
                                        [](const std::string& name) { return TheStubLibrary->Find(name); });
    }
    std::shared_ptr<StubNode> Stub(const std::string& name) { return TheStubLibrary->Find(name); }

    // Every program the engine builds from the library, and each general stub
    // plugged into the two stubs documents feed them to.
    std::vector<Program> Programs() {
        std::vector<Program> programs = {
            {"solid", Stub("material/solid/solidPass-vertex"), Stub("material/solid/solidPass-fragment")},
            {"shadow", Stub("material/solid/shadowPass-vertex"), Stub("material/solid/shadowPass-fragment")},
        };
        // The texture branches: a Solid Material and a general/texture with a texture.
        auto textured = Copy(Stub("material/solid/solidPass-fragment"));
        EXPECT_TRUE(textured->FindSlot("colourMap")->Connect(MakeTextureNode()));
        programs.push_back({"solid with colourMap", Stub("material/solid/solidPass-vertex"), textured});
        auto texturedOverlay = Copy(Stub("general/fullscreen-colour"));
        auto lookup = Copy(Stub("general/texture"));
        EXPECT_TRUE(lookup->FindSlot("map")->Connect(MakeTextureNode()));
        EXPECT_TRUE(texturedOverlay->FindSlot("colour")->Connect(lookup));
        EXPECT_TRUE(texturedOverlay->FindSlot("picture")->Connect(MakeTextureNode()));
        programs.push_back({"overlay with textures", Stub("postprocess/fullscreen-vertex"), texturedOverlay});
        for (const char* post : {"postprocess/depth-of-field", "postprocess/gaussianblur-horizontal-first",
                                 "postprocess/gaussianblur-horizontal", "postprocess/gaussianblur-vertical",
                                 "postprocess/gaussianblur-blend-msaa", "general/fullscreen-colour"})
            programs.push_back({post, Stub("postprocess/fullscreen-vertex"), Stub(post)});
        for (const char* value : {"general/colour", "general/texture", "general/noise", "general/pulse",
                                  "general/mix", "general/multiply"}) {
            struct Host {
                const char* label;
                const char* vertex;
                const char* fragment;
            };
            for (const Host& host : {Host{"solid colour", "material/solid/solidPass-vertex", "material/solid/solidPass-fragment"},
                                     Host{"overlay colour", "postprocess/fullscreen-vertex", "general/fullscreen-colour"}}) {
                auto fragment = Copy(Stub(host.fragment));
                EXPECT_TRUE(fragment->FindSlot("colour")->Connect(Copy(Stub(value))));
                programs.push_back({std::string(host.label) + " from " + value, Stub(host.vertex), fragment});
            }
        }
        return programs;
    }

    // A texture value node that holds a texture, so the stubs take their
    // texture branch. The node owns (and frees) its record.
    NodePtr MakeTextureNode() {
        auto node = std::make_shared<TextureNode>();
        node->SetValue(new Texture());
        return node;
    }
};

}  // namespace

TEST_F(StubLibraryBuild, EveryProgramBuildsValidatesAndLinks) {
    // scripts/install-deps.sh installs it (package glslang-tools).
    const bool haveValidator = std::filesystem::exists(kValidator);
    if (!haveValidator) std::cout << "glslangValidator not found; checking the link only\n";
    for (const Program& program : Programs()) {
        SCOPED_TRACE(program.label);
        LogCapture log;
        std::shared_ptr<ShaderSource> source = Build(program);
        ASSERT_TRUE(source);
        EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
        EXPECT_EQ(source->outcome, ShaderBuildOutcome::Complete);
        for (const BuildMessage& message : source->messages) ADD_FAILURE() << message.text;
        if (haveValidator) {
            EXPECT_EQ(Validate(program.label, "vert", source->vertexSource), "");
            EXPECT_EQ(Validate(program.label, "frag", source->fragmentSource), "");
        }
        EXPECT_TRUE(TheOpenGLAPI->CreateShaderFromSource(source->vertexSource, source->fragmentSource))
            << log.All() << source->vertexSource << source->fragmentSource;
    }
}
