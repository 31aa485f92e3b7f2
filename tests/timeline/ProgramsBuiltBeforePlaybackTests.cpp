// Every program a production draws with is built while it is prepared for
// playback (PrepareForPlayback, which the player, lumo play and lumo render
// share), so that none is compiled or linked once frames are shown: a build
// during playback is a visible stall. The OpenGL layer counts the builds;
// a frame in every clip of the sample production and of the player tests'
// production must leave the count where preparation left it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "render/OpenGLAPI.h"
#include "tests/support/EngineStubs.h"
#include "timeline/ClipNode.h"
#include "tools/MovieRenderer.h"

namespace {

class ProgramsBuiltBeforePlaybackTest : public EngineStubsTest {};

TEST_F(ProgramsBuiltBeforePlaybackTest, NoProgramIsBuiltOncePlaybackStarts) {
    const std::filesystem::path production =
        std::filesystem::temp_directory_path() / ("lumo-programs-" + std::to_string(getpid()));
    const std::string make = "python3 '" LUMO_SOURCE_DIR "/tests/app/production/make_production.py' '" +
                             production.string() + "' >/dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    BuiltinPassesUp();
    for (const std::string& document :
         {std::string(LUMO_SOURCE_DIR "/demo/demo.lumo"), (production / "demo.lumo").string()}) {
        SCOPED_TRACE(document);
        MovieRenderer renderer(64, 36);
        ASSERT_EQ(renderer.Load(document), LoadOutcome::Loaded);
        const uint64_t prepared = TheOpenGLAPI->ProgramBuilds();
        // The start and the middle of every clip.
        std::set<float> times;
        for (const NodePtr& node : renderer.Nodes()) {
            if (auto* clip = dynamic_cast<ClipNode*>(node.get())) {
                times.insert(std::max(0.0f, clip->StartTime()));
                times.insert(std::max(0.0f, clip->StartTime() + clip->Length() / 2));
            }
        }
        ASSERT_GE(times.size(), 2u);
        for (float t : times) ASSERT_TRUE(renderer.RenderFrame(t)) << t;
        EXPECT_EQ(TheOpenGLAPI->ProgramBuilds(), prepared) << "programs built during " << times.size() << " frames";
    }
    std::filesystem::remove_all(production);
}

}  // namespace
