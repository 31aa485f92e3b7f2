// Every warning and error of the engine is a finding, raised where it is
// found, with the text its log line has: the lumo tool prints findings only
// and reads its exit statuses from them, so a log line that is no finding's
// would be lost to an author.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DiagnosticCodes.h"
#include "core/System.h"
#include "render/Textures.h"
#include "shaders/Pass.h"
#include "shaders/StubAnalyzer.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/EngineStubs.h"
#include "tests/support/FindingCapture.h"
#include "tests/support/LogCapture.h"

namespace {

TEST(Findings, ARaisedFindingIsItsLogLineInOtherClothes) {
    LogCapture log;
    FindingCapture capture;
    RaiseFinding(MakeFinding(Severity::kWarning, DiagnosticCodes::kNoTempo, "x.lumo"),
                 "[Test::Raise():7]: ", "\"%s\" has no tempo %d\n", "x.lumo", 7);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, kLogWarning);
    EXPECT_EQ(log.Entries()[0].text, "[Test::Raise():7]: \"x.lumo\" has no tempo 7\n");
    ASSERT_EQ(capture.findings.size(), 1u) << capture.All();
    const Diagnostic& finding = capture.findings[0];
    EXPECT_EQ(finding.severity, Severity::kWarning);
    EXPECT_STREQ(finding.code, DiagnosticCodes::kNoTempo);
    EXPECT_EQ(finding.file, "x.lumo");
    EXPECT_EQ(finding.message, "\"x.lumo\" has no tempo 7");  // without the line feed
    EXPECT_TRUE(capture.unreported.empty()) << capture.All();
}

// Contexts complete a finding latest first, each what is still missing:
// the analyzer's stub, then the document's node, then a file.
TEST(Findings, ContextsCompleteWhatAFindingLacksLatestFirst) {
    FindingCapture capture;
    {
        const DiagnosticContext outer([](Diagnostic& finding) {
            if (finding.file.empty()) finding.file = "outer";
            finding.slot += "outer";
        });
        const DiagnosticContext inner([](Diagnostic& finding) {
            if (finding.file.empty()) finding.file = "inner";
            finding.slot += "inner,";
        });
        Diagnostics::Get().Deliver(MakeFinding(Severity::kError, DiagnosticCodes::kCycle));
        Diagnostics::Get().Deliver(MakeFinding(Severity::kError, DiagnosticCodes::kCycle, "own"));
    }
    Diagnostics::Get().Deliver(MakeFinding(Severity::kError, DiagnosticCodes::kCycle));
    ASSERT_EQ(capture.findings.size(), 3u);
    EXPECT_EQ(capture.findings[0].file, "inner");
    EXPECT_EQ(capture.findings[0].slot, "inner,outer");
    EXPECT_EQ(capture.findings[1].file, "own");
    EXPECT_EQ(capture.findings[2].file, "");
    EXPECT_EQ(capture.findings[2].slot, "");
}

class EngineFindingsTest : public EngineStubsTest {};

TEST_F(EngineFindingsTest, EveryWarningAndErrorOfTheEngineIsAFinding) {
    const std::string missingFile = testing::TempDir() + "no-such-file.lumo";
    const std::string missingFolder = testing::TempDir() + "no-such-folder/";
    std::shared_ptr<StubNode> broken;
    struct Case {
        const char* label;
        std::function<void()> fault;
        const char* code;
        std::string file;   // of the finding
        int stubLine;       // of the finding
        const char* cause;  // of the finding
    } cases[] = {
        {"a file that cannot be read", [&] { System::ReadFile(missingFile); }, DiagnosticCodes::kUnreadableFile,
         missingFile, 0, nullptr},
        {"a folder that cannot be listed",
         [&] {
             std::vector<std::string> entries;
             System::ReadFilesInFolder(missingFolder, "*", entries);
         },
         DiagnosticCodes::kUnreadableFile, missingFolder, 0, nullptr},
        {"a stub's metadata line that cannot be read",
         [] {
             StubAnalyzer::FromText(":name \"t/a\"\n:returns vec4\n:param float\nSHADER\n{\n  return vec4(1.0);\n}\n");
         },
         DiagnosticCodes::kStubMetadata, "", 3, nullptr},
        // Its text goes to the log too, which says nothing of its own.
        {"a stub without a name", [] { StubAnalyzer::FromText("SHADER\n{\n}\n"); }, DiagnosticCodes::kStubMetadata, "",
         0, nullptr},
        // An empty library: the missing stub follows from there being none.
        {"a stub the library lacks",
         [] {
             const ScopedStubLibrary empty;
             const Pass pass;
         },
         DiagnosticCodes::kMissingStub, "", 0, DiagnosticCodes::kNoStubFolder},
        // The compiler's own lines go to the log, and the finding is at the
        // stub's line (5: the statement).
        {"a program that does not compile",
         [&] {
             broken = MakeStub(
                 ":name \"test/broken\"\n:output vec4 GBufferTargetA\nSHADER\n{\n"
                 "  GBufferTargetA = vec4(undeclaredName);\n}\n");
             auto pass = std::make_shared<Pass>();
             pass->SetStubs(TheStubLibrary->Find("postprocess/fullscreen-vertex"), broken);
             pass->Evaluate();
         },
         DiagnosticCodes::kShaderCompile, "", 5, nullptr},
        {"an image larger than OpenGL holds",
         [] { EXPECT_EQ(CreateImageTexture(TheOpenGLAPI->GetMaxTextureSize() + 1, 1, 0, nullptr), nullptr); },
         DiagnosticCodes::kOpenGL, "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FindingCapture capture;
        c.fault();
        EXPECT_TRUE(capture.unreported.empty()) << capture.All();
        ASSERT_GE(capture.Count(c.code), 1) << capture.All();
        const Diagnostic& finding = *capture.First(c.code);
        EXPECT_EQ(finding.severity, Severity::kError);
        EXPECT_EQ(finding.file, c.file);
        EXPECT_EQ(finding.stubLine, c.stubLine);
        EXPECT_EQ(finding.cause == nullptr ? std::string() : finding.cause,
                  c.cause == nullptr ? std::string() : c.cause);
    }
    ASSERT_TRUE(broken);
}

}  // namespace
