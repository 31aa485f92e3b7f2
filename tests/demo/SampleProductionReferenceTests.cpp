// The sample production against reference images: one frame in each part of
// demo/demo.lumo and one in its closing fade, rendered headless at the video
// size as the player renders them, reduced to a quarter of their width and
// height by averaging 4 x 4 pixel boxes, and compared with the JPEG files in
// tests/data/reference/.
//
// Two images agree when no 16 x 16 pixel tile differs in its mean colour by
// more than kTileTolerance levels in a channel, and the tiles differ by no
// more than kMeanTolerance levels on average. Keeping the reference as a
// JPEG file costs up to 2.5 and 0.5 levels here (the normal and the
// sanitizer build render the same pixels), so another driver's rounding has
// room; a missing title, pillar, screen or ball, a camera target moved half
// a unit or a fade that does not happen cost 40 levels and more, and the
// last test below keeps showing it on frames broken on purpose. A change in
// blur alone (depth of field) keeps the tiles' means and goes unnoticed.
//
// The production is still being worked on. After a change that is meant to
// change the picture, render the references anew with
//     bash scripts/update-references.sh
// (or LUMO_UPDATE_REFERENCES=1 with `ctest -R SampleProductionReference` in a
// build folder), look at them and commit them. On a mismatch the test writes
// what it got and a difference image into the build's Testing/reference/
// folder and names them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "nodes/scene/CameraNode.h"
#include "platform/JpegWriter.h"
#include "tests/support/EngineStubs.h"
#include "tests/support/JpegImage.h"
#include "tests/support/LogCapture.h"
#include "timeline/MovieNode.h"
#include "tools/MovieRenderer.h"

namespace {

constexpr int kVideoWidth = 1920;
constexpr int kVideoHeight = 1080;
constexpr int kReduction = 4;  // the reference images are 480 x 270
constexpr int kTile = 16;
constexpr double kTileTolerance = 12.0;
constexpr double kMeanTolerance = 3.0;
constexpr float kPlayerFrameStep = 1.0f / 60.0f;  // the player's video frames, in time units

const std::filesystem::path kReferenceFolder = std::filesystem::path(LUMO_SOURCE_DIR) / "tests/data/reference";
const std::filesystem::path kOutputFolder = std::filesystem::path(LUMO_TEST_OUTPUT_DIR) / "reference";

bool UpdatingReferences() {
    const char* value = std::getenv("LUMO_UPDATE_REFERENCES");
    return value != nullptr && *value != 0 && std::string(value) != "0";
}

std::filesystem::path ReferencePath(const std::string& name) { return kReferenceFolder / (name + ".jpeg"); }

// The capture image (bottom row first) averaged over factor x factor
// boxes, top row first.
JpegImage Reduce(const CaptureImage& capture, int factor) {
    JpegImage image;
    image.width = capture.Width() / factor;
    image.height = capture.Height() / factor;
    image.bgra.assign(static_cast<size_t>(image.width) * image.height * 4, 255);
    const int area = factor * factor;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int sum[3] = {0, 0, 0};
            for (int dy = 0; dy < factor; ++dy) {
                const int row = capture.Height() - 1 - (y * factor + dy);
                const uint8_t* p = capture.Pixels() + (static_cast<size_t>(row) * capture.Width() + x * factor) * 4;
                for (int dx = 0; dx < factor; ++dx, p += 4)
                    for (int c = 0; c < 3; ++c) sum[c] += p[c];
            }
            uint8_t* out = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((sum[c] + area / 2) / area);
        }
    }
    return image;
}

struct Difference {
    double worstTile = 0;  // the largest difference of a tile's mean in one channel
    int tileX = 0;         // that tile's top-left pixel
    int tileY = 0;
    double mean = 0;  // the tiles' largest channel differences, averaged over the image

    bool Within() const { return worstTile <= kTileTolerance && mean <= kMeanTolerance; }
    std::string Describe() const {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the worst 16 x 16 tile, at (%d, %d), differs by %.1f levels (at most %.0f), the tiles by %.2f "
                      "on average (at most %.0f)",
                      tileX, tileY, worstTile, kTileTolerance, mean, kMeanTolerance);
        return text;
    }
};

// Images of the same size; tiles at the right and bottom edges may be smaller.
Difference Compare(const JpegImage& a, const JpegImage& b) {
    Difference d;
    double total = 0;
    int tiles = 0;
    for (int ty = 0; ty < a.height; ty += kTile) {
        for (int tx = 0; tx < a.width; tx += kTile, ++tiles) {
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = ty; y < std::min(ty + kTile, a.height); ++y) {
                for (int x = tx; x < std::min(tx + kTile, a.width); ++x, ++count) {
                    const JpegImage::Pixel p = a.At(x, y), q = b.At(x, y);
                    sum[0] += p.b - q.b;
                    sum[1] += p.g - q.g;
                    sum[2] += p.r - q.r;
                }
            }
            double tileWorst = 0;
            for (double s : sum) tileWorst = std::max(tileWorst, std::abs(s) / count);
            total += tileWorst;
            if (tileWorst > d.worstTile) {
                d.worstTile = tileWorst;
                d.tileX = tx;
                d.tileY = ty;
            }
        }
    }
    d.mean = total / tiles;
    return d;
}

// Four times the absolute difference, so that small ones show.
JpegImage DifferenceImage(const JpegImage& a, const JpegImage& b) {
    JpegImage image = a;
    for (size_t i = 0; i < image.bgra.size(); ++i)
        image.bgra[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(std::min(255, 4 * std::abs(a.bgra[i] - b.bgra[i])));
    return image;
}

bool WriteJpeg(const std::filesystem::path& path, const JpegImage& image, std::string& error) {
    Platform::JpegWriter writer;
    if (writer.Write(path.string(), image.bgra.data(), image.width, image.height, Platform::RowOrder::TopFirst))
        return true;
    error = writer.GetLastError();
    return false;
}

using DocumentChange = std::function<void(const std::vector<NodePtr>& nodes)>;

class SampleProductionFrames : public EngineStubsTest {
protected:
    // The frame at `time` of demo/demo.lumo, after `runUp` frames before it at
    // the player's rate and after `change` was made to the loaded document,
    // reduced. Fails the test on any warning or error logged while loading
    // and on any error logged while rendering.
    JpegImage Render(float time, int runUp, const DocumentChange& change = nullptr) {
        BuiltinPassesUp();
        LogCapture log;
        MovieRenderer renderer(kVideoWidth, kVideoHeight);
        EXPECT_EQ(renderer.Load(LUMO_SOURCE_DIR "/demo/demo.lumo"), LoadOutcome::Loaded) << log.All();
        // The production loads cleanly: its passes wait for their stubs while
        // it loads without a word in the log.
        EXPECT_EQ(log.CountLevel(kLogError) + log.CountLevel(kLogWarning), 0) << log.All();
        if (change) change(renderer.Nodes());
        log.Clear();
        bool read = true;
        for (int i = runUp; i >= 0 && read; --i)
            read = renderer.RenderFrame(time - static_cast<float>(i) * kPlayerFrameStep);
        EXPECT_TRUE(read);
        EXPECT_EQ(log.CountLevel(kLogError), 0) << log.All();
        return read ? Reduce(renderer.Image(), kReduction) : JpegImage();
    }
};

struct ReferenceFrame {
    const char* name;  // the reference is tests/data/reference/NAME.jpeg
    float time;
    // Frames rendered before it at the player's rate, for what builds on the
    // frames before (the feedback trail).
    int runUp;
    const char* what;
};

const ReferenceFrame kFrames[] = {
    {"beat-016", 16.0f, 0, "terrain, torus and ball under the title"},
    {"beat-060", 60.0f, 0, "the instanced cube field with its pillars and screen"},
    {"beat-110", 110.0f, 30, "the feedback trail behind the knot, half a beat into it"},
    {"beat-140", 140.0f, 0, "the noise-coloured sphere over the floor"},
    {"beat-156", 156.0f, 0, "the finale half faded to black"},
};

// Names the frame in test listings (and so in ctest's test names).
void PrintTo(const ReferenceFrame& frame, std::ostream* out) { *out << "beat " << frame.time; }

class SampleProductionReference : public SampleProductionFrames,
                                  public ::testing::WithParamInterface<ReferenceFrame> {};

TEST_P(SampleProductionReference, FrameMatchesTheReferenceImage) {
    const ReferenceFrame& frame = GetParam();
    const JpegImage got = Render(frame.time, frame.runUp);
    ASSERT_FALSE(HasFailure());
    const std::filesystem::path referencePath = ReferencePath(frame.name);
    std::string error;
    if (UpdatingReferences()) {
        std::filesystem::create_directories(kReferenceFolder);
        ASSERT_TRUE(WriteJpeg(referencePath, got, error)) << error;
        std::printf("[          ] wrote %s\n", referencePath.string().c_str());
        return;
    }
    const JpegImage expected = JpegImage::Load(referencePath.string());
    ASSERT_TRUE(expected.error.empty()) << expected.error << "; render the references: bash scripts/update-references.sh";
    ASSERT_EQ(expected.width, got.width);
    ASSERT_EQ(expected.height, got.height);

    const Difference difference = Compare(got, expected);
    std::printf("[          ] beat %g: %s\n", static_cast<double>(frame.time), difference.Describe().c_str());
    const std::filesystem::path gotPath = kOutputFolder / (std::string(frame.name) + "-got.jpeg");
    const std::filesystem::path differencePath = kOutputFolder / (std::string(frame.name) + "-difference.jpeg");
    std::error_code ignored;  // what an earlier failing run left
    std::filesystem::remove(gotPath, ignored);
    std::filesystem::remove(differencePath, ignored);
    if (difference.Within()) return;
    std::filesystem::create_directories(kOutputFolder);
    EXPECT_TRUE(WriteJpeg(gotPath, got, error)) << error;
    EXPECT_TRUE(WriteJpeg(differencePath, DifferenceImage(got, expected), error)) << error;
    ADD_FAILURE() << "beat " << frame.time << " (" << frame.what << ") does not match " << referencePath.string()
                  << ": " << difference.Describe() << ".\n  got:        " << gotPath.string()
                  << "\n  difference: " << differencePath.string() << " (four times)"
                  << "\nIf the change is meant, render the references anew: bash scripts/update-references.sh";
}

INSTANTIATE_TEST_SUITE_P(Beats, SampleProductionReference, ::testing::ValuesIn(kFrames),
                         [](const ::testing::TestParamInfo<ReferenceFrame>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Frames broken on purpose, through the document as an author could break
// it, must fail the comparison: the tolerance lets no such fault through.
struct Breakage {
    const char* name;
    const char* reference;
    float time;
    DocumentChange change;
};

template <class T>
std::vector<T*> NodesOf(const std::vector<NodePtr>& nodes) {
    std::vector<T*> found;
    for (const NodePtr& node : nodes)
        if (auto* typed = dynamic_cast<T*>(node.get())) found.push_back(typed);
    return found;
}

// The title (and every other clip drawn after the post-processing) taken
// out of the movie.
void DropOverlayClips(const std::vector<NodePtr>& nodes) {
    for (MovieNode* movie : NodesOf<MovieNode>(nodes)) {
        const std::vector<NodePtr> clips = movie->clips.GetNodes();
        for (const NodePtr& clip : clips)
            if (static_cast<ClipNode&>(*clip).AfterPostprocess()) movie->clips.Disconnect(clip);
    }
}

// Every camera looking at a point `units` to the side of its target.
DocumentChange MoveCameraTargets(float units) {
    return [units](const std::vector<NodePtr>& nodes) {
        for (CameraNode* camera : NodesOf<CameraNode>(nodes)) {
            Vec3 target = camera->target.Get();
            target.x += units;
            auto moved = std::make_shared<StaticValueNode<kVec3>>();
            moved->SetValue(target);
            camera->target.Connect(moved);
        }
    };
}

const Breakage kBreakages[] = {
    {"no_title", "beat-016", 16.0f, DropOverlayClips},
    {"terrain_camera_moved", "beat-016", 16.0f, MoveCameraTargets(0.5f)},
    {"finale_camera_moved", "beat-140", 140.0f, MoveCameraTargets(0.5f)},
};

void PrintTo(const Breakage& breakage, std::ostream* out) { *out << breakage.name << " at beat " << breakage.time; }

class SampleProductionBrokenFrame : public SampleProductionFrames, public ::testing::WithParamInterface<Breakage> {};

TEST_P(SampleProductionBrokenFrame, IsToldFromTheReference) {
    if (UpdatingReferences()) GTEST_SKIP() << "the references are being rendered anew";
    const Breakage& breakage = GetParam();
    const JpegImage expected = JpegImage::Load(ReferencePath(breakage.reference).string());
    ASSERT_TRUE(expected.error.empty()) << expected.error;
    const JpegImage got = Render(breakage.time, 0, breakage.change);
    ASSERT_FALSE(HasFailure());
    const Difference difference = Compare(got, expected);
    std::printf("[          ] %s: %s\n", breakage.name, difference.Describe().c_str());
    EXPECT_FALSE(difference.Within()) << breakage.name << " passes against " << breakage.reference << ": "
                                      << difference.Describe();
}

INSTANTIATE_TEST_SUITE_P(Breakages, SampleProductionBrokenFrame, ::testing::ValuesIn(kBreakages),
                         [](const ::testing::TestParamInfo<Breakage>& param) { return std::string(param.param.name); });

}  // namespace
