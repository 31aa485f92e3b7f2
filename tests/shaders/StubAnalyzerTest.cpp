/*
 * Tests that StubAnalyzer::FromText splits a shader stub's text into metadata lines, which start
 * with a colon after optional whitespace, and code lines. It fills the name, return type, params,
 * inputs, outputs and globals from those metadata lines. Each test opens a LogCapture before
 * parsing and checks the exact level, function and message of every report. The tests expect no
 * metadata at all when no valid name is given, while faulty lines elsewhere are reported and
 * skipped, or kept with type kNone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/Node.h"
#include "shaders/StubAnalyzer.h"
#include "tests/shaders/StubTestSupport.h"

TEST(StubAnalyzer, NameOnlyStubKeepsEveryOtherLineAsCode) {
    // The capture must exist before FromText runs so that reports made while parsing are recorded.
    LogCapture log;
    const std::string text =
        "// blur stub\r\n"
        ":name \"blur\"\r\n"
        "\r\n"
        "SHADER\r\n"
        "{\r\n"
        "  \t\r\n"
        "    return texture(src, uv);  \r\n"
        "}";
    auto metadata = StubAnalyzer::FromText(text.c_str());
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, "blur");
    EXPECT_EQ(metadata->returnType, kNone);
    // Blank and whitespace-only lines are dropped and CRLF becomes LF, but trailing spaces on a
    // code line stay. The last line "}" has no line break, and the analyzer appends one.
    EXPECT_EQ(metadata->code, "// blur stub\nSHADER\n{\n    return texture(src, uv);  \n}\n");
    EXPECT_TRUE(metadata->params.empty());
    EXPECT_TRUE(metadata->globals.empty());
    EXPECT_TRUE(metadata->inputs.empty());
    EXPECT_TRUE(metadata->outputs.empty());
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST(StubAnalyzer, ValidMetadataLines) {
    LogCapture log;
    const std::string text =
        ":name \"first\"\n"
        "  :returns vec4\n"
        ":param float amount extra\n"
        ":param vec4 tint\n"
        ":param float amount\n"
        ":input vec3 aPosition\n"
        ":output vec4 GBufferTargetA\n"
        ":output vec4 colour\n"
        ":global float gTime\n"
        ":global sampler2DShadow gSkylightTexture\n"
        ":global sampler2DMS gGBufferSourceA\n"
        ":global sampler2D gSquareTexture2\n"
        ":global mat4 gCamera\n"
        "//! :name \"marker\"\n"
        ":name \"a b\"\n";
    auto metadata = StubAnalyzer::FromText(text.c_str());
    ASSERT_TRUE(metadata);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    // Both name lines are valid, so the later one overrides the earlier one.
    EXPECT_EQ(metadata->name, "a b");  // the last valid name wins
    EXPECT_EQ(metadata->returnType, kVec4);
    // Every line except the marker comment was consumed as metadata.
    EXPECT_EQ(metadata->code, "//! :name \"marker\"\n");

    // The first ":param" line carries an extra token, yet it is accepted without a log entry and
    // yields "amount".
    ASSERT_EQ(metadata->params.size(), 3u);  // repeated parameters are all kept
    EXPECT_EQ(metadata->params[0].type, kFloat);
    EXPECT_EQ(*metadata->params[0].name, "amount");
    EXPECT_EQ(metadata->params[1].type, kVec4);
    EXPECT_EQ(*metadata->params[1].name, "tint");
    // Parameter names are the shared slot-name objects.
    EXPECT_EQ(metadata->params[0].name.get(), InternSlotName("amount").get());
    // Both "amount" entries hold the same pointer, so equal names compare by identity.
    EXPECT_EQ(metadata->params[0].name.get(), metadata->params[2].name.get());

    ASSERT_EQ(metadata->inputs.size(), 1u);
    EXPECT_EQ(metadata->inputs[0].type, kVec3);
    EXPECT_EQ(metadata->inputs[0].name, "aPosition");
    ASSERT_EQ(metadata->outputs.size(), 2u);
    EXPECT_EQ(metadata->outputs[1].name, "colour");

    // Expected view of each parsed global: its name, mapped type, the analyzer's global id and the
    // two sampler flags.
    struct Global {
        const char* name;
        ValueType type;
        int id;
        bool multisample, shadow;
    };
    // Every sampler type maps to kTexture. sampler2DShadow sets only shadow, sampler2DMS sets only
    // multisample, and mat4 maps to kMatrix.
    const std::vector<Global> expected = {
        {"gTime", kFloat, 0, false, false},
        {"gSkylightTexture", kTexture, 9, false, true},
        {"gGBufferSourceA", kTexture, 24, true, false},
        {"gSquareTexture2", kTexture, 36, false, false},
        {"gCamera", kMatrix, 1, false, false},
    };
    ASSERT_EQ(metadata->globals.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(metadata->globals[i].name, expected[i].name);
        EXPECT_EQ(metadata->globals[i].type, expected[i].type);
        EXPECT_EQ(metadata->globals[i].globalId, expected[i].id);
        EXPECT_EQ(metadata->globals[i].multisample, expected[i].multisample);
        EXPECT_EQ(metadata->globals[i].shadow, expected[i].shadow);
    }
}

// Every faulty metadata line is reported once, with its line number counted
// by carriage returns, and skipped; the rest of the stub stays valid.
TEST(StubAnalyzer, FaultyMetadataLines) {
    struct Case {
        const char* line;
        const char* function;
        const char* message;
    };
    // Each entry pairs a faulty line with the function expected to report it and the exact message
    // text.
    const std::vector<Case> cases = {
        {":", "StubAnalyzer::AnalyzeMetadataLine", "line 3: Line empty."},
        {"   :   ", "StubAnalyzer::AnalyzeMetadataLine", "line 3: Line empty."},
        {":section lighting", "StubAnalyzer::AnalyzeMetadataLine", "line 3: unknown metadata type 'section'."},
        {":uniform float x", "StubAnalyzer::AnalyzeMetadataLine", "line 3: unknown metadata type 'uniform'."},
        {":\"quoted\" x", "StubAnalyzer::AnalyzeMetadataLine", "line 3: unknown metadata type '\"quoted\"'."},
        {":name other", "StubAnalyzer::AnalyzeName", "line 3: Wrong syntax, use ':name \"<name>\"'"},
        {":name \"other\" extra", "StubAnalyzer::AnalyzeName", "line 3: Wrong syntax, use ':name \"<name>\"'"},
        {":returns", "StubAnalyzer::AnalyzeReturns", "line 3: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'"},
        {":returns vec4 vec3", "StubAnalyzer::AnalyzeReturns",
         "line 3: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'"},
        {":returns colour", "StubAnalyzer::TokenToType", "line 3: Wrong type 'colour'"},
        {":param float", "StubAnalyzer::AnalyzeParam", "line 3: Wrong syntax, use ':param <type> <name>'"},
        {":param uint count", "StubAnalyzer::TokenToType", "line 3: Wrong type 'uint'"},
        {":input vec3", "StubAnalyzer::AnalyzeVariable", "line 3: Wrong syntax"},
        {":output vec4", "StubAnalyzer::AnalyzeVariable", "line 3: Wrong syntax"},
        {":input Vec3 aPosition", "StubAnalyzer::TokenToType", "line 3: Wrong type 'Vec3'"},
        {":global float", "StubAnalyzer::AnalyzeGlobal", "line 3: Wrong syntax"},
        {":global vec4 gTime", "StubAnalyzer::AnalyzeGlobal", "line 3: wrong type for global uniform 'gTime'."},
        {":global float gFoo", "StubAnalyzer::AnalyzeGlobal", "line 3: Unrecognized global uniform 'gFoo'."},
        {":global float gtime", "StubAnalyzer::AnalyzeGlobal", "line 3: Unrecognized global uniform 'gtime'."},
        {":global float \"gTime\"", "StubAnalyzer::AnalyzeGlobal", "line 3: Unrecognized global uniform 'gTime'."},
        {":global sampler2D gTime", "StubAnalyzer::AnalyzeGlobal", "line 3: wrong type for global uniform 'gTime'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LogCapture log;
        const std::string text = std::string(":name \"stub\"\r\n\r\n") + c.line + "\r\n:returns float\r\ncode\r\n";
        auto metadata = StubAnalyzer::FromText(text.c_str());
        ASSERT_TRUE(metadata);
        EXPECT_EQ(metadata->name, "stub");
        EXPECT_EQ(metadata->returnType, kFloat);
        EXPECT_EQ(metadata->code, "code\n");
        // No case ends up with a global, because a rejected ":global" line adds nothing.
        EXPECT_TRUE(metadata->globals.empty());
        EXPECT_EQ(CountExact(log, kLogError, c.function, c.message), 1) << log.All();
        // Exactly one entry means the faulty line caused no second report.
        EXPECT_EQ(log.Entries().size(), 1u) << log.All();
    }
}

TEST(StubAnalyzer, BadTypesBecomeVoidAndTheLineIsStillUsed) {
    LogCapture log;
    // Each line has an unknown type, yet the param, return type and output are still set, with
    // kNone as the type.
    auto metadata = StubAnalyzer::FromText(":name \"s\"\n:param uint count\n:returns colour\n:output half c\n");
    ASSERT_TRUE(metadata);
    ASSERT_EQ(metadata->params.size(), 1u);
    EXPECT_EQ(*metadata->params[0].name, "count");
    EXPECT_EQ(metadata->params[0].type, kNone);
    EXPECT_EQ(metadata->returnType, kNone);
    ASSERT_EQ(metadata->outputs.size(), 1u);
    EXPECT_EQ(metadata->outputs[0].type, kNone);
    // Bare line feeds: every line is line 1.
    EXPECT_EQ(CountExact(log, kLogError, "StubAnalyzer::TokenToType", "line 1: Wrong type 'uint'"), 1) << log.All();
    EXPECT_EQ(CountExact(log, kLogError, "StubAnalyzer::TokenToType", "line 1: Wrong type 'half'"), 1) << log.All();
}

TEST(StubAnalyzer, WithoutAValidNameThereIsNoMetadata) {
    // The texts are, in order: empty, code only, an unquoted name that is rejected, and a marker
    // comment that counts as code.
    const std::vector<std::string> texts = {
        "",
        "SHADER { }\r\n",
        ":name blur\r\nSHADER { }\r\n",
        "//! :name \"marker\"\r\n",
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        LogCapture log;
        EXPECT_FALSE(StubAnalyzer::FromText(texts[i].c_str()));
        // A nameless stub gives an error and then a warning that dumps the whole source after
        // "source:\n".
        EXPECT_EQ(CountExact(log, kLogError, "StubAnalyzer::FromText", "Shader stub has no name."), 1) << log.All();
        EXPECT_EQ(CountExact(log, kLogWarning, "StubAnalyzer::FromText", "source:\n" + texts[i]), 1) << log.All();
    }
    // An unfinished quoted name is reported by the tokenizer and still names
    // the stub, without the line break.
    LogCapture log;
    auto metadata = StubAnalyzer::FromText(":name \"unfinished\r\n");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->name, "unfinished");
    // The report comes from the tokenizer's quote reader, not from the analyzer, and it is the
    // only error checked for this text.
    EXPECT_EQ(CountExact(log, kLogError, "Shaders::GetNextQuote", "Unfinished quotemark in line 1."), 1) << log.All();
}
