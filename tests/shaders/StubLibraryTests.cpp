// The stub library: names from paths below the folder LoadStubFolder was
// given, entries it skips or takes for folders, failures it logs and goes
// past, and what registering a text again does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "tests/shaders/StubTestSupport.h"
#include "tests/support/EngineStubs.h"

namespace {

namespace fs = std::filesystem;

std::string StubText(const std::string& name) {
    return ":name \"" + name + "\"\n:returns vec4\n\nSHADER\n{\n  return vec4(1.0);\n}\n";
}

// A scratch stub folder, removed afterwards.
class StubFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) /
               ("lumo-stubs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    void Write(const std::string& relative, const std::string& text) {
        fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    std::string Folder() const { return root.string() + "/"; }

    std::vector<std::string> Names(const StubLibrary& library) const {
        std::vector<std::string> names;
        for (const auto& [name, stub] : library.Stubs()) names.push_back(name);
        return names;
    }

    fs::path root;
};

TEST_F(StubFolderTest, NamesArePathsBelowTheFolderAtEveryDepth) {
    Write("uber.shader", StubText("uber"));
    Write("postprocess/depth-of-field.shader", StubText("postprocess/depth-of-field"));
    Write("material/solid/solidPass-vertex.shader", StubText("material/solid/solidPass-vertex"));
    ScopedStubLibrary scoped;
    LoadStubFolder(Folder());
    EXPECT_EQ(Names(scoped.library),
              (std::vector<std::string>{"material/solid/solidPass-vertex", "postprocess/depth-of-field", "uber"}));
    // Each text is analysed at once.
    ASSERT_NE(scoped.library.Find("postprocess/depth-of-field")->GetMetadata(), nullptr);
    EXPECT_EQ(scoped.library.Find("postprocess/depth-of-field")->GetMetadata()->name, "postprocess/depth-of-field");

    // Without the closing "/" the names are the same.
    ScopedStubLibrary again;
    LoadStubFolder(root.string());
    EXPECT_EQ(Names(again.library), Names(scoped.library));
}

TEST_F(StubFolderTest, SkipsNamesEndingInADotAndTakesOtherNamesForFolders) {
    Write("kept.shader", StubText("kept"));
    Write("odd./inside.shader", StubText("odd./inside"));  // a folder whose name ends in "."
    Write("trailing.", "not a stub");
    Write("upper.SHADER/inner.shader", StubText("upper.SHADER/inner"));  // ".SHADER" is not ".shader"
    Write("notes.SHADER", "a file that is not a stub");
    LogCapture log;
    ScopedStubLibrary scoped;
    LoadStubFolder(Folder());
    EXPECT_EQ(Names(scoped.library), (std::vector<std::string>{"kept", "upper.SHADER/inner"}));
    // The file notes.SHADER, taken for a folder, cannot be listed: logged once, and loading goes on.
    EXPECT_EQ(log.Count("Cannot read folder: " + Folder() + "notes.SHADER/"), 1) << log.All();
}

TEST_F(StubFolderTest, FailuresAreLoggedOnceAndLoadingGoesOn) {
    Write("good.shader", StubText("good"));
    Write("nameless.shader", ":returns vec4\n\nSHADER\n{\n  return vec4(0.0);\n}\n");
    fs::create_directories(root / "unreadable.shader");  // ends in ".shader" but cannot be read as a file
    LogCapture log;
    ScopedStubLibrary scoped;
    LoadStubFolder(Folder());
    LoadStubFolder(Folder() + "missing/");

    EXPECT_EQ(log.Count("Shader stub has no name."), 1) << log.All();
    EXPECT_EQ(log.Count("unreadable.shader", kLogError), 1) << log.All();
    EXPECT_EQ(log.Count("Cannot read folder: " + Folder() + "missing/"), 1) << log.All();
    // The nameless stub is registered without metadata; the unreadable one is left out.
    EXPECT_EQ(Names(scoped.library), (std::vector<std::string>{"good", "nameless"}));
    EXPECT_EQ(scoped.library.Find("nameless")->GetMetadata(), nullptr);
    EXPECT_THROW(scoped.library.Find("unreadable"), std::out_of_range);
}

TEST(StubLibraryTest, RegisteringAgainKeepsTheNodeAndAnnouncesOnlyANewText) {
    StubLibrary library;
    library.Register("general/colour", StubText("general/colour"));
    std::shared_ptr<StubNode> stub = library.Find("general/colour");
    struct Listener : Node {
        Listener() : input(this, InternSlotName("Stub input"), {.input = true, .named = true, .listed = true}) {}
        void HandleMessage(const Message& message) override { kinds.push_back(message.kind); }
        TypedSlot<StubNode> input;
        std::vector<MessageKind> kinds;
    };
    auto listener = std::make_shared<Listener>();
    listener->input.Connect(stub);
    listener->kinds.clear();

    library.Register("general/colour", StubText("general/colour"));
    EXPECT_EQ(library.Find("general/colour"), stub);
    EXPECT_TRUE(listener->kinds.empty());

    const std::string changed = StubText("general/colour") + "// changed\n";
    library.Register("general/colour", changed);
    EXPECT_EQ(library.Find("general/colour"), stub);
    EXPECT_EQ(stub->GetText(), changed);
    EXPECT_EQ(std::count(listener->kinds.begin(), listener->kinds.end(), ValueChanged), 1);
    listener->input.DisconnectAll(false);
}

TEST(StubLibraryTest, FindRaisesOutOfRangeForAnUnknownName) {
    StubLibrary library;
    library.Register("Uber", StubText("Uber"));
    EXPECT_THROW(library.Find("uber"), std::out_of_range);  // case-sensitive
    EXPECT_TRUE(library.ReportMissing("uber"));
    EXPECT_FALSE(library.ReportMissing("uber"));
}

// The engine's own folder, loaded from its absolute path in the source tree:
// the names the engine asks for are all there.
TEST(StubLibraryTest, EngineFolderHasEveryStubTheEngineNames) {
    ScopedStubLibrary scoped;
    LogCapture log;
    LoadStubFolder(kTestStubFolder);
    EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
    for (const char* name :
         {"uber", "material/solid/solidPass-vertex", "material/solid/solidPass-fragment",
          "material/solid/shadowPass-vertex", "material/solid/shadowPass-fragment", "postprocess/fullscreen-vertex",
          "postprocess/gaussianblur-horizontal-first", "postprocess/gaussianblur-horizontal",
          "postprocess/gaussianblur-vertical", "postprocess/gaussianblur-blend-msaa", "postprocess/depth-of-field"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scoped.library.Contains(name));
        ASSERT_NE(scoped.library.Find(name)->GetMetadata(), nullptr);
        EXPECT_EQ(scoped.library.Find(name)->GetMetadata()->name, name);
    }
}

}  // namespace
