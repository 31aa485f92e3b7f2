/*
 * Tests ShaderBuilder::FromStubs, which turns a vertex and a fragment stub graph into two GLSL
 * texts plus lists of uniform block members and samplers, and also tests
 * ShaderBuilder::GetTypeString. Stubs are made from text by MakeStub, and the fixture's library
 * map supplies the 'uber' stub that every build looks up, through a lookup a test may replace.
 * Most tests compare the generated text exactly or by substring, then check the uniform and
 * sampler entries and the captured log. Failure tests check that stub problems land in the
 * source's messages and outcome rather than the log, and that faults unrelated to stubs still
 * propagate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "nodes/scene/TextureNode.h"
#include "render/Texture.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "shaders/GlobalUniforms.h"
#include "shaders/ShaderBuilder.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/FileBytes.h"

namespace {

// The smallest 'uber' stub: a name and an empty body. Stub texts here use CRLF endings, while the
// expected outputs show that the builder emits plain newlines.
const char* const kUber = ":name \"uber\"\r\nSHADER\r\n{\r\n}\r\n";
const char* const kPlainVertexStub =
    ":name \"vs\"\r\n"
    ":input vec3 aPosition\r\n"
    "SHADER\r\n"
    "{\r\n"
    "  gl_Position = vec4(aPosition, 1.0);\r\n"
    "}\r\n";
const char* const kPlainFragmentStub =
    ":name \"fs\"\r\n"
    ":output vec4 colour\r\n"
    "SHADER\r\n"
    "{\r\n"
    "  colour = vec4(1.0);\r\n"
    "}\r\n";
// What every stage begins with after its declarations: the "uber" function.
const char* const kUberFunction =
    "\n"
    "#define SHADER void _func_1()\n"
    "SHADER\n"
    "{\n"
    "}\n"
    "#undef SHADER\n";

// Joins a source's messages as "level text" lines; used only to explain failed expectations.
std::string MessagesOf(const ShaderSource& source) {
    std::string all;
    for (const BuildMessage& message : source.messages)
        all += std::to_string(message.level) + " " + message.text + "\n";
    return all;
}

// Cuts the uniform block from its header through the first closing brace, semicolon and newline
// after it; the + 3 keeps those three characters. A text with no block gives an empty string.
std::string BlockOf(const std::string& text) {
    const size_t start = text.find("layout(shared) uniform Uniforms {");
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find("};\n", start) + 3 - start);
}

// Compiles each text as a stage of its own with the reference compiler, when
// it is installed (one run for all: starting it is slow).
struct StageText {
    std::string text;
    const char* stage;  // "vert" or "frag"
};
// Writes each text to its own temporary file and runs the validator once over all of them. The
// expectation fails on a nonzero exit and then prints the validator's output followed by every
// text with its stage.
void ExpectValidGlsl(const std::vector<StageText>& texts) {
    const char* validator = "/usr/bin/glslangValidator";
    // GTEST_SKIP marks the calling test as skipped and returns from this helper, so callers need
    // not check for the validator themselves.
    if (!std::filesystem::exists(validator)) GTEST_SKIP() << "glslangValidator is not installed (glslang-tools)";
    const std::string base = ::testing::TempDir() + "lumo_builder_";
    std::string command = validator;
    for (size_t i = 0; i < texts.size(); ++i) {
        // The .vert or .frag extension tells the validator each file's stage, and the index keeps
        // files of the same stage apart.
        const std::string path = base + std::to_string(i) + "." + texts[i].stage;
        std::ofstream(path) << texts[i].text;
        command += " " + path;
    }
    const std::string output = base + "log";
    // Both output streams go to one file, so messages from any stage can be shown. The exit code
    // is nonzero when any file fails.
    const int rc = std::system((command + " > " + output + " 2>&1").c_str());
    const std::string messages = FileBytes(output);
    std::string all;
    for (const StageText& t : texts) all += "----- " + std::string(t.stage) + "\n" + t.text;
    EXPECT_EQ(rc, 0) << messages << "\n" << all;
}

class ShaderBuilderTest : public ::testing::Test {
public:
    // Every build looks up 'uber', so each test starts with it in the library; tests that need it
    // missing or broken change the map afterwards.
    void SetUp() override { library["uber"] = MakeStub(kUber); }

    std::shared_ptr<ShaderSource> Build(const std::shared_ptr<StubNode>& vs, const std::shared_ptr<StubNode>& fs) {
        // library.at throws std::out_of_range for an unknown name. The 'uber unknown to the
        // library' case expects the builder to record that as a missing stub, while the
        // std::logic_error in FaultsOutsideTheStubsAreNotSwallowed must escape.
        return ShaderBuilder::FromStubs(vs, fs, [this](const std::string& name) { return library.at(name); });
    }

    std::map<std::string, std::shared_ptr<StubNode>> library;

protected:
    // Captures what the code under test logs while the fixture lives, so log expectations see only
    // this test's entries.
    LogCapture log;
};

}  // namespace

TEST_F(ShaderBuilderTest, PlainStubsWithoutUniforms) {
    auto source = Build(MakeStub(kPlainVertexStub), MakeStub(kPlainFragmentStub));
    ASSERT_TRUE(source);
    // The expected text shows the layout: the version and stage define, the stub's inputs as in
    // declarations, the uber function as _func_1, and each stub wrapped as _func_N by defining
    // SHADER around its body. main then calls the functions in order.
    EXPECT_EQ(source->vertexSource,
              std::string("#version 430 core\n"
                          "#define VERTEX_SHADER\n"
                          "in vec3 aPosition;\n") +
                  kUberFunction +
                  "\n"
                  "#define SHADER void _func_2()\n"
                  "SHADER\n"
                  "{\n"
                  "  gl_Position = vec4(aPosition, 1.0);\n"
                  "}\n"
                  "#undef SHADER\n"
                  "\n"
                  "void main() {\n"
                  "  _func_1();\n"
                  "  _func_2();\n"
                  "}\n");
    EXPECT_EQ(source->fragmentSource,
              std::string("#version 430 core\n"
                          "#define FRAGMENT_SHADER\n"
                          "out vec4 colour;\n") +
                  kUberFunction +
                  "\n"
                  "#define SHADER void _func_2()\n"
                  "SHADER\n"
                  "{\n"
                  "  colour = vec4(1.0);\n"
                  "}\n"
                  "#undef SHADER\n"
                  "\n"
                  "void main() {\n"
                  "  _func_1();\n"
                  "  _func_2();\n"
                  "}\n");
    // Stubs with no parameters or globals produce neither uniform entries nor samplers, and the
    // outcome is Complete with no messages.
    EXPECT_TRUE(source->uniforms.empty());
    EXPECT_TRUE(source->samplers.empty());
    EXPECT_EQ(source->outcome, ShaderBuildOutcome::Complete);
    EXPECT_TRUE(source->messages.empty()) << MessagesOf(*source);
    // Progress goes to the log at info level, naming stubs by their :name values.
    EXPECT_EQ(CountExact(log, kLogInfo, "ShaderBuilder::ShaderBuilder", "Analyzing stubs, vs: 'vs', fs: 'fs' ..."), 1);
    EXPECT_EQ(CountExact(log, kLogInfo, "ShaderBuilder::ShaderBuilder", "Building vertex shader source for 'vs'..."), 1);
    EXPECT_EQ(CountExact(log, kLogInfo, "ShaderBuilder::ShaderBuilder", "Building fragment shader source for 'fs'..."),
              1);
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
}

// A parameter fed by a value node (or left at its slot's default node)
// stands for a member of the block, declared in both stages.
TEST_F(ShaderBuilderTest, ValueFedParameterBecomesABlockMember) {
    // Both passes must give the same text: the slot's held node, which is its default when nothing
    // is connected, is treated like a connected value node.
    for (const bool connect : {true, false}) {
        SCOPED_TRACE(connect ? "connected float node" : "slot default");
        auto fs = MakeStub(
            ":name \"fs\"\r\n"
            ":param float brightness\r\n"
            ":output vec4 colour\r\n"
            "SHADER\r\n"
            "{\r\n"
            "  colour = vec4(brightness);\r\n"
            "}\r\n");
        Slot* slot = fs->FindSlot("brightness");
        ASSERT_NE(slot, nullptr);
        // Made in both passes so that the unconnected pass can show the entry is not this node.
        auto value = MakeValue<kFloat>();
        if (connect) {
            ASSERT_TRUE(slot->Connect(value));
        }
        auto source = Build(MakeStub(kPlainVertexStub), fs);
        ASSERT_TRUE(source);
        // The member is named by a counter, not after the parameter. A define maps the parameter
        // name onto it only around the stub's function, and an undef follows the function.
        const std::string block = "layout(shared) uniform Uniforms {\n  float _uniform_1;\n};\n";
        EXPECT_EQ(source->fragmentSource, std::string("#version 430 core\n"
                                                      "#define FRAGMENT_SHADER\n"
                                                      "out vec4 colour;\n") +
                                              block + kUberFunction +
                                              "\n"
                                              "#define brightness _uniform_1\n"
                                              "#define SHADER void _func_2()\n"
                                              "SHADER\n"
                                              "{\n"
                                              "  colour = vec4(brightness);\n"
                                              "}\n"
                                              "#undef SHADER\n"
                                              "#undef brightness\n"
                                              "\n"
                                              "void main() {\n"
                                              "  _func_1();\n"
                                              "  _func_2();\n"
                                              "}\n");
        // The block also appears in the vertex stage, though only the fragment stub uses it, so
        // both stages declare the same block layout.
        EXPECT_EQ(BlockOf(source->vertexSource), block);
        ASSERT_EQ(source->uniforms.size(), 1u);
        EXPECT_EQ(source->uniforms[0].name, "_uniform_1");
        EXPECT_EQ(source->uniforms[0].node, slot->GetHeldNode());
        // True only when connected; otherwise the entry holds the slot's own default node.
        EXPECT_EQ(source->uniforms[0].node == value, connect);
        // Node-fed members carry NotAGlobal, whereas globals carry their id.
        EXPECT_EQ(source->uniforms[0].globalId, NotAGlobal);
        EXPECT_EQ(source->uniforms[0].type, kFloat);
        EXPECT_TRUE(source->samplers.empty());
    }
}

TEST_F(ShaderBuilderTest, StubFedParameterUsesTheResultVariable) {
    auto fs = MakeStub(
        ":name \"fs\"\r\n"
        ":param vec4 base\r\n"
        ":output vec4 colour\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  colour = base;\r\n"
        "}\r\n");
    // A stub with :returns becomes a function whose result is stored in a global variable of the
    // returned type.
    auto upstream = MakeStub(
        ":name \"grey\"\r\n"
        ":returns vec4\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  return vec4(0.5);\r\n"
        "}\r\n");
    ASSERT_TRUE(fs->FindSlot("base")->Connect(upstream));
    auto source = Build(MakeStub(kPlainVertexStub), fs);
    ASSERT_TRUE(source);
    // The upstream stub is number 2 in this stage, which serves both _func_2 and its result
    // _var_2. main assigns _var_2 before calling _func_3, so the dependent stub reads the value
    // through its define.
    EXPECT_EQ(source->fragmentSource, std::string("#version 430 core\n"
                                                  "#define FRAGMENT_SHADER\n"
                                                  "out vec4 colour;\n"
                                                  "vec4 _var_2;\n") +
                                          kUberFunction +
                                          "\n"
                                          "#define SHADER vec4 _func_2()\n"
                                          "SHADER\n"
                                          "{\n"
                                          "  return vec4(0.5);\n"
                                          "}\n"
                                          "#undef SHADER\n"
                                          "\n"
                                          "#define base _var_2\n"
                                          "#define SHADER void _func_3()\n"
                                          "SHADER\n"
                                          "{\n"
                                          "  colour = base;\n"
                                          "}\n"
                                          "#undef SHADER\n"
                                          "#undef base\n"
                                          "\n"
                                          "void main() {\n"
                                          "  _func_1();\n"
                                          "  _var_2 = _func_2();\n"
                                          "  _func_3();\n"
                                          "}\n");
    // A stub-fed parameter needs no uniform entry.
    EXPECT_TRUE(source->uniforms.empty());
}

// Globals are declared once per program, where they are first met (vertex
// stage first), before the node-fed members; both stages get the same block
// and the same samplers.
TEST_F(ShaderBuilderTest, GlobalsAreDeclaredOnceWithIdenticalBlocks) {
    auto vs = MakeStub(
        ":name \"vs\"\r\n"
        ":input vec3 aPosition\r\n"
        ":global float gTime\r\n"
        ":global mat4 gCamera\r\n"
        ":global sampler2DMS gGBufferSourceA\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  gl_Position = gCamera * vec4(aPosition * gTime, 1.0) + texelFetch(gGBufferSourceA, ivec2(0), 0);\r\n"
        "}\r\n");
    auto fs = MakeStub(
        ":name \"fs\"\r\n"
        ":param float brightness\r\n"
        ":global float gTime\r\n"
        ":global sampler2DShadow gSkylightTexture\r\n"
        ":global vec2 gPixelSize\r\n"
        ":global mat4 gCamera\r\n"
        ":output vec4 colour\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  float lit = texture(gSkylightTexture, vec3(gPixelSize, 0.5));\r\n"
        "  colour = vec4(brightness * gTime * lit);\r\n"
        "}\r\n");
    auto value = MakeValue<kFloat>();
    ASSERT_TRUE(fs->FindSlot("brightness")->Connect(value));
    auto source = Build(vs, fs);
    ASSERT_TRUE(source);

    struct Uniform {
        const char* name;
        int globalId;
        ValueType type;
    };
    // Expected order: the vertex stub's gTime and gCamera in their declared order, then
    // gPixelSize, the only global new in the fragment stub, then the node-fed member. The fragment
    // stub's repeated gTime and gCamera add nothing.
    const std::vector<Uniform> uniforms = {
        {"gTime", gTime, kFloat},
        {"gCamera", gCamera, kMatrix},
        {"gPixelSize", gPixelSize, kVec2},
        {"_uniform_1", NotAGlobal, kFloat},
    };
    ASSERT_EQ(source->uniforms.size(), uniforms.size());
    for (size_t i = 0; i < uniforms.size(); ++i) {
        SCOPED_TRACE(uniforms[i].name);
        EXPECT_EQ(source->uniforms[i].name, uniforms[i].name);
        EXPECT_EQ(source->uniforms[i].globalId, uniforms[i].globalId);
        EXPECT_EQ(source->uniforms[i].type, uniforms[i].type);
        // Global entries hold no node; only the node-fed member holds the value node.
        EXPECT_EQ(source->uniforms[i].node, uniforms[i].globalId == NotAGlobal ? NodePtr(value) : nullptr);
    }
    // Samplers follow the same rule, so the vertex stage's gGBufferSourceA comes first.
    ASSERT_EQ(source->samplers.size(), 2u);
    EXPECT_EQ(source->samplers[0].name, "gGBufferSourceA");
    EXPECT_EQ(source->samplers[0].globalId, gGBufferSourceA);
    // The sampler kind comes from the declared GLSL type: sampler2DMS sets multisample, and
    // sampler2DShadow sets shadow.
    EXPECT_TRUE(source->samplers[0].multisample);
    EXPECT_FALSE(source->samplers[0].shadow);
    EXPECT_EQ(source->samplers[1].name, "gSkylightTexture");
    EXPECT_EQ(source->samplers[1].globalId, gSkylightTexture);
    EXPECT_TRUE(source->samplers[1].shadow);
    EXPECT_FALSE(source->samplers[1].node);

    // Globals keep their own names, while the node-fed member gets a generated one.
    const std::string declarations =
        "layout(shared) uniform Uniforms {\n"
        "  float gTime;\n"
        "  mat4 gCamera;\n"
        "  vec2 gPixelSize;\n"
        "  float _uniform_1;\n"
        "};\n"
        "uniform sampler2DMS gGBufferSourceA;\n"
        "uniform sampler2DShadow gSkylightTexture;\n";
    // Both stages must contain this exact sequence right after their own in or out declarations,
    // so their blocks match member for member.
    EXPECT_NE(source->vertexSource.find("in vec3 aPosition;\n" + declarations + kUberFunction), std::string::npos)
        << source->vertexSource;
    EXPECT_NE(source->fragmentSource.find("out vec4 colour;\n" + declarations + kUberFunction), std::string::npos)
        << source->fragmentSource;
}

// Only the exact names GBufferTargetA to GBufferTargetD get a location, equal to the letter's
// place counting A as 0. The lowercase spelling and GBufferTargetE get none, and declarations keep
// the stub's order rather than location order.
TEST_F(ShaderBuilderTest, OutputsGetGBufferLocations) {
    auto fs = MakeStub(
        ":name \"fs\"\r\n"
        ":output vec4 GBufferTargetB\r\n"
        ":output vec4 colour\r\n"
        ":output vec4 GBufferTargetD\r\n"
        ":output vec4 GBufferTargetA\r\n"
        ":output vec4 gbuffertargetc\r\n"
        ":output vec4 GBufferTargetE\r\n"
        "SHADER\r\n{\r\n}\r\n");
    auto source = Build(MakeStub(kPlainVertexStub), fs);
    ASSERT_TRUE(source);
    EXPECT_NE(source->fragmentSource.find("#define FRAGMENT_SHADER\n"
                                          "layout (location = 1) out vec4 GBufferTargetB;\n"
                                          "out vec4 colour;\n"
                                          "layout (location = 3) out vec4 GBufferTargetD;\n"
                                          "layout (location = 0) out vec4 GBufferTargetA;\n"
                                          "out vec4 gbuffertargetc;\n"
                                          "out vec4 GBufferTargetE;\n\n#define SHADER"),
              std::string::npos)
        << source->fragmentSource;
}

// Inputs are merged by name (the first stub met decides the type) and
// declared in byte-wise name order.
TEST_F(ShaderBuilderTest, InputsAreDeclaredOnceInNameOrder) {
    // The upstream stub declares aPosition as vec3 and the vertex stub declares it as vec4; the
    // expected vec3 shows the upstream stub is met first. Stubs without a SHADER body still
    // contribute inputs.
    auto upstream = MakeStub(":name \"up\"\r\n:returns vec2\r\n:input vec2 aTexCoord\r\n:input vec3 aPosition\r\n");
    auto vs = MakeStub(":name \"vs\"\r\n:param vec2 uv\r\n:input vec4 aPosition\r\n:input float Zeta\r\n");
    ASSERT_TRUE(vs->FindSlot("uv")->Connect(upstream));
    auto source = Build(vs, MakeStub(kPlainFragmentStub));
    ASSERT_TRUE(source);
    // Byte-wise order puts Zeta first, because uppercase letters sort before lowercase; aPosition
    // then precedes aTexCoord at their second letters.
    EXPECT_NE(source->vertexSource.find("#define VERTEX_SHADER\n"
                                        "in float Zeta;\n"
                                        "in vec3 aPosition;\n"
                                        "in vec2 aTexCoord;\n"
                                        "vec2 _var_2;\n"),
              std::string::npos)
        << source->vertexSource;
}

TEST_F(ShaderBuilderTest, TextureParameterIsASamplerAndDefinedWhenItHasATexture) {
    // The sampler is declared either way; only the define differs.
    for (const bool hasTexture : {true, false}) {
        SCOPED_TRACE(hasTexture ? "with a texture" : "without a texture");
        auto fs = MakeStub(
            ":name \"fs\"\r\n"
            ":param sampler2D tex\r\n"
            ":output vec4 colour\r\n"
            "SHADER\r\n"
            "{\r\n"
            "#ifdef tex_CONNECTED\r\n"
            "  colour = texture(tex, vec2(0.5));\r\n"
            "#else\r\n"
            "  colour = vec4(0.0);\r\n"
            "#endif\r\n"
            "}\r\n");
        auto node = std::make_shared<TextureNode>();
        if (hasTexture) node->SetValue(new Texture());  // the node owns its record
        ASSERT_TRUE(fs->FindSlot("tex")->Connect(node));
        auto source = Build(MakeStub(kPlainVertexStub), fs);
        ASSERT_TRUE(source);
        // The parameter name plus _CONNECTED is defined only when the node holds a texture, which
        // lets the stub's preprocessor branches choose a fallback.
        const std::string declarations = std::string("out vec4 colour;\n"
                                                     "uniform sampler2D _sampler_1;\n") +
                                         (hasTexture ? "#define tex_CONNECTED\n" : "") + kUberFunction +
                                         "\n#define tex _sampler_1\n";
        EXPECT_NE(source->fragmentSource.find(declarations), std::string::npos) << source->fragmentSource;
        // The sampler is declared in both stages; the define is the fragment stage's own.
        EXPECT_NE(source->vertexSource.find("uniform sampler2D _sampler_1;\n"), std::string::npos);
        // No _CONNECTED define reaches the vertex stage.
        EXPECT_EQ(source->vertexSource.find("_CONNECTED"), std::string::npos);
        ASSERT_EQ(source->samplers.size(), 1u);
        EXPECT_EQ(source->samplers[0].name, "_sampler_1");
        EXPECT_EQ(source->samplers[0].node, node);
        EXPECT_EQ(source->samplers[0].globalId, NotAGlobal);
        EXPECT_FALSE(source->samplers[0].multisample);
        EXPECT_FALSE(source->samplers[0].shadow);
        EXPECT_TRUE(source->uniforms.empty());
    }
}

// Each stage numbers its own stubs, so a stub shared by both stages can
// carry different numbers in each.
TEST_F(ShaderBuilderTest, StubsAreNumberedPerStage) {
    auto shared = MakeStub(":name \"shared\"\r\n:returns float\r\nSHADER { return 1.0; }\r\n");
    auto other = MakeStub(":name \"other\"\r\n:returns float\r\nSHADER { return 2.0; }\r\n");
    auto vs = MakeStub(":name \"vs\"\r\n:param float a\r\n:param float b\r\nSHADER { }\r\n");
    auto fs = MakeStub(":name \"fs\"\r\n:param float b\r\nSHADER { }\r\n");
    ASSERT_TRUE(vs->FindSlot("a")->Connect(other));
    ASSERT_TRUE(vs->FindSlot("b")->Connect(shared));
    ASSERT_TRUE(fs->FindSlot("b")->Connect(shared));
    // Vertex stage: uber is 1, other is 2 for a, shared is 3 for b, and vs is 4. Fragment stage:
    // uber is 1, shared is 2, and fs is 3. So shared is _var_3 in one text and _var_2 in the
    // other.
    auto source = Build(vs, fs);
    ASSERT_TRUE(source);
    EXPECT_NE(source->vertexSource.find("#define a _var_2\n#define b _var_3\n#define SHADER void _func_4()\n"),
              std::string::npos)
        << source->vertexSource;
    EXPECT_NE(source->fragmentSource.find("#define b _var_2\n#define SHADER void _func_3()\n"), std::string::npos)
        << source->fragmentSource;
}

// Value nodes are numbered in the order the traversal first reaches them:
// the vertex stage's graph first, each stub's parameters in their declared
// order, depth first through stub-fed parameters. The same graph built on
// nodes whose addresses lie in the opposite order gives the same texts.
TEST_F(ShaderBuilderTest, GeneratedNamesFollowTheTraversalNotTheAddresses) {
    // Sorting by address gives two opposite orderings to build with, so names that followed
    // allocation order would differ between the builds.
    std::vector<NodePtr> floats = {MakeValue<kFloat>(), MakeValue<kFloat>(), MakeValue<kFloat>(), MakeValue<kFloat>()};
    std::vector<NodePtr> textures = {MakeValue<kTexture>(), MakeValue<kTexture>()};
    // std::less gives a total order on pointers even where the built-in comparison does not.
    const auto byAddress = [](const NodePtr& a, const NodePtr& b) { return std::less<Node*>()(a.get(), b.get()); };
    std::sort(floats.begin(), floats.end(), byAddress);
    std::sort(textures.begin(), textures.end(), byAddress);

    // lift (vertex stage), then a, b (through the stub "grey"), c; s, then t.
    const auto build = [this](const std::vector<NodePtr>& f, const std::vector<NodePtr>& t) {
        // Each build makes fresh stubs, so only the order in which the value nodes are handed in
        // differs between the two.
        auto vs = MakeStub(":name \"vs\"\r\n:param float lift\r\nSHADER { }\r\n");
        auto grey = MakeStub(":name \"grey\"\r\n:returns vec4\r\n:param float b\r\nSHADER { return vec4(b); }\r\n");
        auto fs = MakeStub(
            ":name \"fs\"\r\n:param float a\r\n:param vec4 base\r\n:param float c\r\n"
            ":param sampler2D s\r\n:param sampler2D t\r\nSHADER { }\r\n");
        EXPECT_TRUE(vs->FindSlot("lift")->Connect(f[0]));
        EXPECT_TRUE(fs->FindSlot("a")->Connect(f[1]));
        EXPECT_TRUE(grey->FindSlot("b")->Connect(f[2]));
        EXPECT_TRUE(fs->FindSlot("c")->Connect(f[3]));
        EXPECT_TRUE(fs->FindSlot("base")->Connect(grey));
        EXPECT_TRUE(fs->FindSlot("s")->Connect(t[0]));
        EXPECT_TRUE(fs->FindSlot("t")->Connect(t[1]));
        return Build(vs, fs);
    };
    const auto ascending = build(floats, textures);
    const auto descending = build(std::vector<NodePtr>(floats.rbegin(), floats.rend()),
                                  std::vector<NodePtr>(textures.rbegin(), textures.rend()));
    ASSERT_TRUE(ascending);
    ASSERT_TRUE(descending);

    using ::testing::HasSubstr;
    for (const auto* source : {ascending.get(), descending.get()}) {
        // The vertex stage is traversed first, giving lift _uniform_1. The fragment stub's a is 2,
        // base leads into grey whose b is 3, and c is 4. Samplers are counted separately, so s is
        // 1 and t is 2.
        EXPECT_THAT(source->vertexSource, HasSubstr("#define lift _uniform_1\n"));
        // grey is emitted as its own function before fs, so its define comes just before _func_2.
        EXPECT_THAT(source->fragmentSource, HasSubstr("#define b _uniform_3\n#define SHADER vec4 _func_2()\n"));
        EXPECT_THAT(source->fragmentSource,
                    HasSubstr("#define a _uniform_2\n#define base _var_2\n#define c _uniform_4\n"
                              "#define s _sampler_1\n#define t _sampler_2\n"));
    }
    EXPECT_EQ(ascending->vertexSource, descending->vertexSource);
    EXPECT_EQ(ascending->fragmentSource, descending->fragmentSource);
    // The entries follow the numbering, each with the node it was built on.
    ASSERT_EQ(descending->uniforms.size(), 4u);
    ASSERT_EQ(descending->samplers.size(), 2u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(descending->uniforms[i].name, "_uniform_" + std::to_string(i + 1));
        // The descending build connected lift to floats[3], a to floats[2], b to floats[1] and c
        // to floats[0], so member i holds floats[3 - i].
        EXPECT_EQ(descending->uniforms[i].node, floats[3 - i]) << i;
    }
    // Likewise, s received textures[1] and t received textures[0].
    EXPECT_EQ(descending->samplers[0].node, textures[1]);
    EXPECT_EQ(descending->samplers[1].node, textures[0]);
}

TEST_F(ShaderBuilderTest, MissingStubsGiveNoSource) {
    auto stub = MakeStub(kPlainVertexStub);
    // A null stub yields no source at all, unlike the failures below, which still return one.
    EXPECT_FALSE(Build(nullptr, stub));
    EXPECT_EQ(CountExact(log, kLogError, "ShaderBuilder::FromStubs", "vertex stub is nullptr"), 1) << log.All();
    EXPECT_FALSE(Build(stub, nullptr));
    EXPECT_EQ(CountExact(log, kLogError, "ShaderBuilder::FromStubs", "fragment stub is nullptr"), 1) << log.All();
    // Only the two errors appear; no 'Analyzing stubs' line is logged for a null stub.
    EXPECT_EQ(log.Entries().size(), 2u) << log.All();
}

TEST_F(ShaderBuilderTest, StubWithoutMetadataGivesAnEmptySource) {
    struct Case {
        bool vertexValid;
        const char* message;
    };
    for (const Case& c : {Case{false, "Vertex stub has no metadata."}, Case{true, "Fragment stub has no metadata."}}) {
        SCOPED_TRACE(c.message);
        log.Clear();
        auto valid = MakeStub(kPlainFragmentStub);
        // Never given text or evaluated, so it carries no metadata.
        auto empty = std::make_shared<StubNode>();
        auto source = c.vertexValid ? Build(valid, empty) : Build(empty, valid);
        // A source still comes back, empty, with the reason in its messages.
        ASSERT_TRUE(source);
        EXPECT_TRUE(source->vertexSource.empty());
        EXPECT_TRUE(source->fragmentSource.empty());
        EXPECT_TRUE(source->uniforms.empty());
        EXPECT_TRUE(source->samplers.empty());
        EXPECT_EQ(source->outcome, ShaderBuildOutcome::Failed);
        EXPECT_EQ(CountExact(source->messages, kLogError, "ShaderBuilder::ShaderBuilder", c.message), 1)
            << MessagesOf(*source);
        EXPECT_EQ(source->messages.size(), 1u) << MessagesOf(*source);
        // The source tells what went wrong; the log is the caller's to write.
        EXPECT_TRUE(log.Entries().empty()) << log.All();
    }
}

// Failures inside the build are recorded in the source, then "Shader source
// creation failed", with the outcome they mean; nothing is thrown out of the
// builder, nothing but its progress is logged, and a source still comes back.
TEST_F(ShaderBuilderTest, FailuresInsideTheBuildAreCaught) {
    struct Expected {
        int level;
        const char* function;
        const char* message;
    };
    struct Case {
        const char* label;
        // A case may replace the fragment stub, change the fixture's library, or replace the
        // lookup passed to FromStubs.
        std::function<void(ShaderBuilderTest&, std::shared_ptr<StubNode>& fs, StubLookup& lookup)> setUp;
        std::vector<Expected> messages;
        // Cases that leave it out expect Failed.
        ShaderBuildOutcome outcome = ShaderBuildOutcome::Failed;
    };
    constexpr ShaderBuildOutcome kIncomplete = ShaderBuildOutcome::IncompleteGraph;
    const Expected failed{kLogError, "ShaderBuilder::ShaderBuilder", "Shader source creation failed"};
    const Expected incomplete{kLogWarning, "ShaderBuilder::TraverseDependencies", "Incomplete shader graph."};
    // Missing metadata on a stub reached during traversal, including uber, is reported by
    // TraverseDependencies rather than as the 'has no metadata' message for a top-level stub.
    const Expected noMetadata{kLogError, "ShaderBuilder::TraverseDependencies", "Can't build shader source."};
    const Expected noUber{kLogError, "ShaderBuilder::FindLibraryStub", "Shader stub 'uber' is not in the stub library."};
    const std::vector<Case> cases = {
        {"parameter slot holding nothing",
         [](ShaderBuilderTest&, std::shared_ptr<StubNode>& fs, StubLookup&) {
             fs = MakeStub(":name \"fs\"\n:param float a\n");
             fs->FindSlot("a")->Disconnect(nullptr);  // lets go of its own default
         },
         {incomplete, failed},
         kIncomplete},
        {"parameter of a type without a slot",
         [](ShaderBuilderTest&, std::shared_ptr<StubNode>& fs, StubLookup&) {
             fs = MakeStub(":name \"fs\"\n:param mat4 m\n");
         },
         {incomplete, failed},
         kIncomplete},
        {"connected stub without metadata",
         [](ShaderBuilderTest&, std::shared_ptr<StubNode>& fs, StubLookup&) {
             fs = MakeStub(":name \"fs\"\n:param vec4 a\n");
             auto empty = std::make_shared<StubNode>();
             empty->Evaluate();  // analyses the empty text (no name) now
             ASSERT_TRUE(fs->FindSlot("a")->Connect(empty));
         },
         {noMetadata, failed}},
        {"uber without metadata",
         [](ShaderBuilderTest& test, std::shared_ptr<StubNode>&, StubLookup&) {
             test.library["uber"] = std::make_shared<StubNode>();
             test.library["uber"]->Evaluate();
         },
         {noMetadata, failed}},
        {"uber unknown to the library",
         [](ShaderBuilderTest& test, std::shared_ptr<StubNode>&, StubLookup&) { test.library.clear(); },
         {noUber, failed}},
        {"library gives nothing",
         [](ShaderBuilderTest&, std::shared_ptr<StubNode>&, StubLookup& lookup) {
             // A lookup that answers with null counts as the stub being missing.
             lookup = [](const std::string&) { return std::shared_ptr<StubNode>(); };
         },
         {noUber, failed}},
        {"no library", [](ShaderBuilderTest&, std::shared_ptr<StubNode>&, StubLookup& lookup) { lookup = nullptr; },
         {noUber, failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Earlier cases replace or clear the library, so it is restored for each case.
        library["uber"] = MakeStub(kUber);
        std::shared_ptr<StubNode> fs = MakeStub(kPlainFragmentStub);
        StubLookup lookup = [this](const std::string& name) { return library.at(name); };
        // setUp runs before the log is cleared, so anything logged while it creates stubs is not
        // counted.
        c.setUp(*this, fs, lookup);
        log.Clear();
        std::shared_ptr<ShaderSource> source;
        // Any exception fails the case: these failures must end up in the returned source.
        ASSERT_NO_THROW(source = ShaderBuilder::FromStubs(MakeStub(kPlainVertexStub), fs, lookup));
        ASSERT_TRUE(source);
        // Every failure here comes before any text is written.
        EXPECT_TRUE(source->vertexSource.empty());
        EXPECT_TRUE(source->fragmentSource.empty());
        EXPECT_EQ(source->outcome, c.outcome);
        for (const Expected& e : c.messages)
            EXPECT_EQ(CountExact(source->messages, e.level, e.function, e.message), 1)
                << e.message << "\n" << MessagesOf(*source);
        // No message beyond the expected ones.
        EXPECT_EQ(source->messages.size(), c.messages.size()) << MessagesOf(*source);
        // The log has the "Analyzing stubs" information only.
        EXPECT_EQ(log.Entries().size(), 1u) << log.All();
        EXPECT_EQ(log.CountLevel(kLogInfo), 1) << log.All();
    }
}

// What is no failure of the stubs (memory running out, a fault of the
// program) is not taken for one: it leaves the builder as it was raised.
TEST_F(ShaderBuilderTest, FaultsOutsideTheStubsAreNotSwallowed) {
    const std::vector<std::pair<const char*, StubLookup>> cases = {
        {"a fault of the program",
         [](const std::string&) -> std::shared_ptr<StubNode> { throw std::logic_error("broken"); }},
        {"memory running out", [](const std::string&) -> std::shared_ptr<StubNode> { throw std::bad_alloc(); }},
    };
    for (const auto& [label, lookup] : cases) {
        SCOPED_TRACE(label);
        // FromStubs must let the lookup's exception out rather than turn it into a failed source.
        EXPECT_ANY_THROW(ShaderBuilder::FromStubs(MakeStub(kPlainVertexStub), MakeStub(kPlainFragmentStub), lookup));
        // The fault is not logged on its way out either.
        EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
    }
}

// Generated programs of every kind compile: no uniforms at all, globals
// and samplers of every kind, value-, stub- and texture-fed parameters.
TEST_F(ShaderBuilderTest, GeneratedTextsCompile) {
    // The plain build covers a program with no uniforms or samplers at all.
    auto plain = Build(MakeStub(kPlainVertexStub), MakeStub(kPlainFragmentStub));
    auto vs = MakeStub(
        ":name \"vs\"\r\n"
        ":input vec3 aPosition\r\n"
        ":input vec2 aTexCoord\r\n"
        ":output vec2 uv\r\n"
        ":global mat4 gTransformation\r\n"
        ":global float gTime\r\n"
        ":global sampler2DMS gGBufferSourceA\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  uv = aTexCoord + texelFetch(gGBufferSourceA, ivec2(0), 0).xy * gTime;\r\n"
        "  gl_Position = gTransformation * vec4(aPosition, 1.0);\r\n"
        "}\r\n");
    auto fs = MakeStub(
        ":name \"fs\"\r\n"
        ":param vec4 base\r\n"
        ":param float brightness\r\n"
        ":param sampler2D tex\r\n"
        ":input vec2 uv\r\n"
        ":global float gTime\r\n"
        ":global sampler2DShadow gSkylightTexture\r\n"
        ":output vec4 GBufferTargetA\r\n"
        ":output vec4 GBufferTargetB\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  float lit = texture(gSkylightTexture, vec3(uv, 0.5));\r\n"
        "#ifdef tex_CONNECTED\r\n"
        "  GBufferTargetA = base * brightness * lit * texture(tex, uv);\r\n"
        "#else\r\n"
        "  GBufferTargetA = base * brightness * lit;\r\n"
        "#endif\r\n"
        "  GBufferTargetB = vec4(gTime);\r\n"
        "}\r\n");
    // Its offset parameter is left unconnected, so its slot default becomes a block member.
    auto upstream = MakeStub(
        ":name \"grey\"\r\n:returns vec4\r\n:param vec2 offset\r\nSHADER\r\n{\r\n  return vec4(offset, 0.5, 1.0);\r\n}\r\n");
    auto texture = std::make_shared<TextureNode>();
    texture->SetValue(new Texture());
    ASSERT_TRUE(fs->FindSlot("base")->Connect(upstream));
    ASSERT_TRUE(fs->FindSlot("brightness")->Connect(MakeValue<kFloat>()));
    ASSERT_TRUE(fs->FindSlot("tex")->Connect(texture));
    auto full = Build(vs, fs);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->uniforms.size(), 4u);  // gTransformation, gTime, brightness, offset's default
    // gGBufferSourceA, gSkylightTexture, and the texture-fed tex.
    EXPECT_EQ(full->samplers.size(), 3u);
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
    // Skipped when the validator is not installed.
    ExpectValidGlsl({{plain->vertexSource, "vert"},
                     {plain->fragmentSource, "frag"},
                     {full->vertexSource, "vert"},
                     {full->fragmentSource, "frag"}});
}

TEST(ShaderBuilderTypes, GetTypeString) {
    struct Case {
        ValueType type;
        bool multisample, shadow;
        const char* name;
    };
    const std::vector<Case> cases = {
        {kFloat, false, false, "float"},       {kVec2, false, false, "vec2"},
        {kVec3, false, false, "vec3"},         {kVec4, false, false, "vec4"},
        {kUint, false, false, "uint"},         {kMatrix, false, false, "mat4"},
        {kTexture, false, false, "sampler2D"}, {kNone, false, false, "void"},
        {kTexture, true, false, "sampler2DMS"}, {kTexture, false, true, "sampler2DShadow"},
        {kTexture, true, true, "sampler2DMS"},
    };
    LogCapture log;
    // Multisample wins over shadow, as the last case shows, and non-texture types ignore both
    // flags.
    for (const Case& c : cases) EXPECT_STREQ(ShaderBuilder::GetTypeString(c.type, c.multisample, c.shadow), c.name);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // kString has no GLSL type, and 42 and -1 match no ValueType value; each gives UNKNOWN_TYPE
    // and exactly one error naming the integer.
    for (const int type : {int(kString), 42, -1}) {
        SCOPED_TRACE(type);
        log.Clear();
        // Called with both flags left at their defaults.
        EXPECT_STREQ(ShaderBuilder::GetTypeString(ValueType{type}), "UNKNOWN_TYPE");
        EXPECT_EQ(CountExact(log, kLogError, "ShaderBuilder::GetTypeString", "Unhandled type: " + std::to_string(type)),
                  1)
            << log.All();
    }
}
