// The render farm (farm/): the video tests' production rendered as a
// Slurm job array on a one-node cluster started for these tests
// (farm/local-cluster.sh, in a folder and on ports of its own),
// joined, and checked against a render in one process; then a chunk
// cancelled while it renders and resubmitted alone. The cancelled chunk is
// held (stopped after its first frame) until it is cancelled, so that no
// machine, however fast or busy, finishes it first.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/CostProduction.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/MediaProbe.h"
#include "tests/support/TestMusic.h"
#include "tests/support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

const std::string kSource = LUMO_SOURCE_DIR;
const std::string kStubs = kSource + "/engine/main/";
// A joined frame may differ from the same frame rendered in one process by
// the encoder's rounding, which differs where a segment starts a new group
// of pictures: at most 2 grey levels (16 x 9 grey, CRF 18) were measured; a
// frame lost or doubled at a join is off by 6 or more (the background rises
// that much a frame at 5 frames a second).
constexpr int kTolerance = 3;
// How long the cluster may take to do what a test waits for, on a machine
// shared with other builds: only a hang takes this long.
constexpr int kHangSeconds = 300;

// A command through the shell, its standard error with its output.
LumoToolResult Shell(const std::string& command) { return RunShell(command + " 2>&1"); }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The first port of the range the system hands out to sockets that ask for
// any port (bind to 0, an outgoing connection); the cluster's ports lie
// below it, so that no other program's socket can take them between the
// choice and the daemons' binding.
int FirstEphemeralPort() {
    constexpr int kLinuxDefault = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    return range >> first && first > 0 ? first : kLinuxDefault;
}

bool PortFree(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return free;
}

// A port P on which nothing listens, nor on P + 1 (slurmctld and slurmd),
// below the ports handed out at random; the search starts at a place of
// this process's own, away from a system Slurm's 6817 and 6818.
int FreePortPair() {
    constexpr int kLowest = 16817;
    const int span = std::max(2, FirstEphemeralPort() - 1 - kLowest);
    const int start = static_cast<int>(getpid()) % span;
    for (int step = 0; step < span; step += 2) {
        const int port = kLowest + (start + step) % span;
        if (port + 1 < FirstEphemeralPort() && PortFree(port) && PortFree(port + 1)) return port;
    }
    return kLowest;
}

// The largest difference of a grey level between the frames of two videos;
// -1 when they have different numbers of frames (or none).
int LargestDifference(const std::string& a, const std::string& b) {
    const std::vector<std::vector<uint8_t>> framesA = MediaProbe::DecodeGreyFrames(a);
    const std::vector<std::vector<uint8_t>> framesB = MediaProbe::DecodeGreyFrames(b);
    if (framesA.empty() || framesA.size() != framesB.size()) return -1;
    int largest = 0;
    for (size_t f = 0; f < framesA.size(); ++f)
        for (size_t i = 0; i < framesA[f].size(); ++i)
            largest = std::max(largest, std::abs(framesA[f][i] - framesB[f][i]));
    return largest;
}

class Farm : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = fs::path(testing::TempDir()) / ("lumo-farm-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (geteuid() != 0) {
            why = "the local Slurm cluster runs its daemons as root";
        } else if (Shell("command -v slurmctld && command -v slurmd && command -v sbatch && command -v munged")
                       .status != 0) {
            why = "needs slurmctld, slurmd, slurm-client and munge (scripts/install-deps.sh installs them)";
        } else if (!TestMusic::WhyUnavailable().empty() || !MediaProbe::HaveTools()) {
            why = "needs sox, lame, ffmpeg and ffprobe (scripts/install-deps.sh installs them)";
        }
        if (!why.empty()) return;
        const std::string script = kSource + "/tests/support/make_flash_production.py";
        const LumoToolResult made = Shell("python3 " + Quoted(script) + " " + Quoted(folder / "production"));
        if (made.status != 0) {
            startError = "the production was not made:\n" + made.out;
            return;
        }
        // The clients and the farm's jobs find the cluster through these,
        // set for each command rather than in this process, so that they
        // do not reach the tests that run after these.
        clusterEnvironment = "export LUMO_CLUSTER_DIR=" + Quoted(folder / "cluster") +
                             " LUMO_CLUSTER_PORT=" + std::to_string(FreePortPair()) +
                             " SLURM_CONF=" + Quoted(folder / "cluster" / "slurm.conf") +
                             " LUMO=" + Quoted(LUMO_TOOL_PATH) + " LUMO_FARM_POLL=1; ";
        const LumoToolResult started =
            OnCluster("bash " + Quoted(kSource + "/farm/local-cluster.sh") + " start");
        if (started.status != 0) startError = "the local cluster did not start:\n" + started.out;
    }

    static void TearDownTestSuite() {
        if (why.empty()) {
            const LumoToolResult stopped =
                OnCluster("bash " + Quoted(kSource + "/farm/local-cluster.sh") + " stop");
            if (stopped.status != 0) std::fprintf(stderr, "local-cluster.sh stop: %s\n", stopped.out.c_str());
        }
        fs::remove_all(folder);
    }

    void SetUp() override {
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(startError.empty()) << startError;
    }

    static fs::path Document() { return folder / "production" / "demo.lumo"; }

    // A command that talks to the cluster.
    static LumoToolResult OnCluster(const std::string& command) { return Shell(clusterEnvironment + command); }

    // submit.sh with `arguments` after the document; `lumo` stands in for
    // the cluster's lumo when given.
    static LumoToolResult Submit(const std::string& arguments, const fs::path& lumo = {}) {
        return OnCluster((lumo.empty() ? "" : "LUMO=" + Quoted(lumo) + " ") + "bash " +
                         Quoted(kSource + "/farm/submit.sh") + " " + Quoted(Document()) + " " + arguments);
    }

    // The same frames in one process, as the reference.
    static fs::path RenderWhole(const std::string& name, const std::string& options) {
        const fs::path video = folder / name;
        const LumoToolResult r = RunLumo("render --stubs " + kStubs + " " + options + " --video " + video.string() +
                                         " " + Document().string());
        EXPECT_EQ(r.status, 0) << r.out;
        return video;
    }

    // Polls `done` every 50 ms for at most `seconds`; whether it came true.
    template <typename Done>
    static bool WaitFor(Done done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    static bool InQueue(const std::string& job) { return !OnCluster("squeue -h -o %i -j " + job).out.empty(); }

    static inline fs::path folder;
    static inline std::string clusterEnvironment;
    static inline std::string why;         // why the tests skip
    static inline std::string startError;  // why the cluster is not there
};

// The first number after `prefix` in `text`; empty when there is none.
std::string NumberAfter(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos) return "";
    size_t end = at + prefix.size();
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(at + prefix.size(), end - at - prefix.size());
}

TEST_F(Farm, FourChunksJoinIntoTheWholeVideo) {
    // 21 frames (4 s at 5 frames a second), in the ranges the probe cuts.
    const std::string options = "--size 64x36 --fps 5";
    const fs::path whole = RenderWhole("whole.mp4", options);
    const fs::path out = folder / "four.mp4";
    const LumoToolResult r = Submit(Quoted(out) + " --chunks 4 --wait --stubs " + kStubs + " " + options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("4 chunks of the 21 frames"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("complete (21 frames)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("probe: 1 frame in 1 at 64x36"), std::string::npos) << r.out;

    const MediaProbe::Streams streams = MediaProbe::Probe(out.string());
    EXPECT_EQ(streams.VideoNumber("nb_read_frames"), 21);
    EXPECT_NEAR(streams.VideoNumber("duration"), 4.2, 1e-3);
    EXPECT_EQ(streams.Video("width") + "x" + streams.Video("height"), "64x36");
    // The music, from the start to the end of the video.
    EXPECT_EQ(streams.Audio("codec_name"), "mp3");
    EXPECT_DOUBLE_EQ(streams.AudioNumber("start_time"), 0.0);
    EXPECT_NEAR(streams.AudioNumber("duration"), 4.2, 1152.0 / 44100.0);
    const int difference = LargestDifference(out.string(), whole.string());
    RecordProperty("largest_grey_difference", difference);
    EXPECT_GE(difference, 0) << "not the same number of frames";
    EXPECT_LE(difference, kTolerance);

    // The segments under their own names, nothing left under temporary ones.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "four.mp4.segments"))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"count.json", "jobs", "joined", "probe.json", "ranges", "seg-0000.mp4",
                                               "seg-0001.mp4", "seg-0002.mp4", "seg-0003.mp4", "settings"}));
}

TEST_F(Farm, ACancelledChunkIsRenderedAgainAlone) {
    // 121 frames in two chunks at 160 x 90, the second after 10 unseen ones.
    const std::string options = "--size 160x90 --fps 30 --preroll 10";
    const fs::path out = folder / "cancelled.mp4";
    const fs::path segments = folder / "cancelled.mp4.segments";
    // Chunk 1's lumo render is stopped (SIGSTOP) once it has written its
    // first progress line, its video half written, and goes on when Slurm
    // cancels it (SIGCONT, SIGTERM); its progress still reaches the log.
    const fs::path held = folder / "chunk-1-held";
    const fs::path holding = folder / "holding-lumo";
    std::ofstream(holding) << "#!/bin/bash\n"
                              "[ \"${SLURM_ARRAY_TASK_ID:-}:$1\" = 1:render ] || exec '" LUMO_TOOL_PATH "' \"$@\"\n"
                              "progress=" << Quoted(folder / "chunk-1-progress") << "\n"
                              "rm -f \"$progress\" && mkfifo \"$progress\" || exit 1\n"
                              "'" LUMO_TOOL_PATH "' \"$@\" 2>\"$progress\" &\n"
                              "pid=$!\n"
                              "trap 'kill -CONT $pid 2>/dev/null' TERM INT\n"
                              "while :; do\n"
                              "  IFS= read -r line; status=$?\n"
                              "  [ $status -gt 128 ] && continue\n"
                              "  [ $status -eq 0 ] || break\n"
                              "  printf '%s\\n' \"$line\" >&2\n"
                              "  if [ ! -e " << Quoted(held) << " ] && [[ $line == frame* ]]; then\n"
                              "    kill -STOP $pid && : >" << Quoted(held) << "\n"
                              "  fi\n"
                              "done <\"$progress\"\n"
                              "status=0\n"
                              "wait $pid || status=$?\n"
                              "while kill -0 $pid 2>/dev/null; do status=0; wait $pid || status=$?; done\n"
                              "exit $status\n";
    fs::permissions(holding, fs::perms::owner_all);
    const LumoToolResult submitted = Submit(Quoted(out) + " --chunks 2 --stubs " + kStubs + " " + options, holding);
    ASSERT_EQ(submitted.status, 0) << submitted.out;
    const std::string array = NumberAfter(submitted.out, "array job ");
    const std::string join = NumberAfter(submitted.out, "join job ");
    ASSERT_FALSE(array.empty()) << submitted.out;
    ASSERT_FALSE(join.empty()) << submitted.out;

    // Chunk 1 is cancelled while it is held, after its first frame.
    const fs::path log = segments / "logs" / ("chunk-" + array + "_1.log");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(held); }, kHangSeconds)) << FileBytes(log);
    EXPECT_NE(FileBytes(log).find("\nframe "), std::string::npos) << FileBytes(log);
    const LumoToolResult cancelled = OnCluster("scancel " + array + "_1");
    ASSERT_EQ(cancelled.status, 0) << cancelled.out;
    // The other chunk finishes; the join, which needed both, is dropped.
    ASSERT_TRUE(WaitFor([&] { return !InQueue(array) && !InQueue(join); }, kHangSeconds))
        << OnCluster("squeue -t all").out;
    EXPECT_EQ(OnCluster("squeue -h -t all -o %T -j " + array + "_1").out, "CANCELLED\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(segments / "seg-0001.mp4"));
    std::map<std::string, fs::file_time_type> before;
    for (const auto& entry : fs::directory_iterator(segments)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".attempt-"), std::string::npos) << name << " was left behind";
        if (name.rfind("seg-", 0) == 0) before[name] = entry.last_write_time();
    }
    EXPECT_EQ(before.size(), 1u);

    // Chunk 1 alone, then the join.
    const LumoToolResult again =
        Submit(Quoted(out) + " --chunks 2 --only-chunk 1 --wait --stubs " + kStubs + " " + options);
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_NE(again.out.find("chunk 1 of 2 again"), std::string::npos) << again.out;
    for (const auto& [name, time] : before) EXPECT_EQ(fs::last_write_time(segments / name), time) << name;
    const fs::path whole = RenderWhole("whole-320.mp4", options);
    const MediaProbe::Streams streams = MediaProbe::Probe(out.string());
    EXPECT_EQ(streams.VideoNumber("nb_read_frames"), 121);
    EXPECT_EQ(streams.Audio("codec_name"), "mp3");
    const int difference = LargestDifference(out.string(), whole.string());
    RecordProperty("largest_grey_difference", difference);
    EXPECT_GE(difference, 0) << "not the same number of frames";
    EXPECT_LE(difference, kTolerance);
}

TEST_F(Farm, FailuresAreNamed) {
    const fs::path out = folder / "failed.mp4";
    // Usage errors, found before anything is submitted.
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    } cases[] = {
        {Quoted(out), 64, "--chunks N is needed"},
        {Quoted(out) + " --chunks 0", 64, "--chunks takes a number from 1 to 1000"},
        {Quoted(out) + " --chunks 42", 64, "the movie has only 41 frames at 10 frames a second"},
        {Quoted(out) + " --chunks 2 --only-chunk 2", 64, "the chunks are 0 to 1"},
        {Quoted(out) + " --chunks 2 --size 65x36", 64, "even sides"},
        {Quoted(out) + " --chunks 2 --fps 0", 64, "--fps takes a rate above 0"},
        {Quoted(out) + " --chunks 2 --partition 'a;b'", 64, "not a partition name"},
        {Quoted(out) + " --chunks 2 --crf", 64, "--crf needs a value"},
        {Quoted(out) + " --chunks 2 --frobnicate", 64, "unknown option"},
        {Quoted(out) + " --chunks 2 --split time", 64, "--split takes cost or frames"},
        {Quoted(out) + " --chunks 2 --split frames --costs " + Quoted(Document()), 64,
         "--costs goes with --split cost"},
        {Quoted(out) + " --chunks 2 --only-chunk 1", 1, "no earlier submission"},
        {Quoted(folder / "no-such-folder" / "x.mp4") + " --chunks 2", 1, "no folder for"},
    };
    for (const Case& c : cases) {
        const LumoToolResult r = Submit(c.arguments + " --fps 10 --size 64x36 --stubs " + kStubs);
        EXPECT_EQ(r.status, c.status) << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.arguments << "\n" << r.out;
    }
    EXPECT_FALSE(fs::exists(folder / "failed.mp4.segments" / "jobs"));

    // A chunk that fails (here chunk 1, frames 10-19 of ranges of equal
    // frame counts, through a lumo that fails on that range as on a node
    // that breaks): --wait says which and where its log is, and no video is
    // made.
    const fs::path failing = folder / "failing-lumo";
    std::ofstream(failing) << "#!/bin/sh\n"
                              "case \" $* \" in *\" 10-19 \"*) echo 'lumo: this node is broken' >&2; exit 1;; esac\n"
                              "exec '" LUMO_TOOL_PATH "' \"$@\"\n";
    fs::permissions(failing, fs::perms::owner_all);
    const LumoToolResult r =
        Submit(Quoted(out) + " --chunks 4 --split frames --wait --fps 10 --size 64x36 --stubs " + kStubs, failing);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("was not made"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Chunks without a segment: 1. Their logs:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("this node is broken"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--only-chunk K"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Farm, RangesOfEqualCostGiveCostlyFramesFewer) {
    // At 5 frames a second: frames 0-19 draw 600 full-screen layers, 20-40
    // one (with a feedback effect from 30 on). The cut follows the costs of
    // a profile written here, ten times as much a costly frame as a cheap
    // one, rather than the times a probe happens to measure on this machine.
    const fs::path production = folder / "cost";
    ASSERT_TRUE(MakeCostProduction(production));
    const fs::path document = production / "demo.lumo";
    const std::string options = "--size 64x36 --fps 5";
    const fs::path whole = folder / "whole-cost.mp4";
    const LumoToolResult rendered =
        RunLumo("render --stubs " + kStubs + " " + options + " --video " + whole.string() + " " + document.string());
    ASSERT_EQ(rendered.status, 0) << rendered.out;

    const fs::path costs = folder / "costs.json";
    {
        std::ofstream trace(costs);
        trace << "{\"traceEvents\": [\n";
        for (int frame = 0; frame <= 40; ++frame) {
            trace << "{\"name\": \"frame " << frame << "\", \"cat\": \"frame\", \"ph\": \"X\", \"ts\": "
                  << frame * 1000 << ".000, \"dur\": " << (frame < 20 ? "100.000" : "10.000")
                  << ", \"pid\": 1, \"tid\": 1, \"args\": {\"clock\": \"cpu\"}}" << (frame < 40 ? ",\n" : "\n");
        }
        trace << "]}\n";
    }
    const fs::path out = folder / "cost.mp4";
    const LumoToolResult r =
        OnCluster("bash " + Quoted(kSource + "/farm/submit.sh") + " " + Quoted(document) + " " + Quoted(out) +
                  " --chunks 4 --wait --costs " + Quoted(costs) + " --stubs " + kStubs + " " + options);
    ASSERT_EQ(r.status, 0) << r.out;
    // Each range costs at most about a quarter of the whole (2,210): six
    // costly frames, and the last range the cheap ones.
    EXPECT_NE(r.out.find("ranges (cost): 0-5 6-11 12-17 18-40\n"), std::string::npos) << r.out;

    // Joined, the video is the one rendered in one process.
    EXPECT_EQ(MediaProbe::Probe(out.string()).VideoNumber("nb_read_frames"), 41);
    const int difference = LargestDifference(out.string(), whole.string());
    RecordProperty("largest_grey_difference", difference);
    EXPECT_GE(difference, 0) << "not the same number of frames";
    EXPECT_LE(difference, kTolerance);
}

}  // namespace
