// The copy to the secondary buffer takes the whole main image whichever
// target was bound before it: here a clip that rendered into the 1024 x 1024
// square buffer (tests/timeline/make-copy-after-square-production.py). At
// sizes beyond the square buffer's side, a copy of the last target's size
// would leave a band of the frame black.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/EngineStubs.h"
#include "tests/support/LogCapture.h"
#include "tools/MovieRenderer.h"

namespace {

// PAINT of the production in 8-bit levels, and what post-processing and
// the 16-bit float targets may move it by.
constexpr int kPaint[3] = {77, 128, 179};  // red, green, blue
constexpr int kTolerance = 6;

class SecondaryCopyTest : public EngineStubsTest {
protected:
    static void SetUpTestSuite() {
        folder = std::filesystem::path(testing::TempDir()) / ("lumo-copy-after-square-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        const std::string script = std::string(LUMO_SOURCE_DIR) + "/tests/timeline/make-copy-after-square-production.py";
        made = std::system(("python3 '" + script + "' '" + folder.string() + "'").c_str()) == 0;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder); }

    static inline std::filesystem::path folder;
    static inline bool made = false;
};

TEST_F(SecondaryCopyTest, CopiesTheWholeMainImageAfterTheSquareBuffer) {
    ASSERT_TRUE(made) << "the production script failed";
    BuiltinPassesUp();
    struct Case {
        int width, height;
        const char* what;
    } cases[] = {
        {1280, 720, "wider than the square buffer"},
        {1920, 1080, "the player's video size: wider and higher"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        MovieRenderer renderer(c.width, c.height);
        ASSERT_EQ(renderer.Load((folder / "demo.lumo").string()), LoadOutcome::Loaded) << log.All();
        ASSERT_TRUE(renderer.RenderFrame(0.5f));
        EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();

        // Every pixel, bottom row first; the first one off is told.
        const CaptureImage& image = renderer.Image();
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        long off = 0;
        std::string first;
        for (int row = 0; row < c.height; ++row) {
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* p = image.Pixels() + (static_cast<size_t>(row) * c.width + x) * 4;
                const int rgb[3] = {p[2], p[1], p[0]};
                bool near = true;
                for (int i = 0; i < 3; ++i) near = near && std::abs(rgb[i] - kPaint[i]) <= kTolerance;
                if (near) continue;
                if (off++ == 0) {
                    first = "x " + std::to_string(x) + ", y " + std::to_string(c.height - 1 - row) +
                            " from the top: r" + std::to_string(rgb[0]) + " g" + std::to_string(rgb[1]) + " b" +
                            std::to_string(rgb[2]);
                }
            }
        }
        EXPECT_EQ(off, 0) << off << " pixels are not the painted colour; the first at " << first;
    }
}

}  // namespace
