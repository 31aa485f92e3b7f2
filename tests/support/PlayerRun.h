// Runs the built player (lumo-player) on a production of the test's own, in
// a fresh temporary folder that is its current directory, and collects its
// exit status, its log and the frames it wrote.
//
//   PlayerRun run;
//   run.CopyEngineStubs();                       // engine/main of the source tree
//   run.Write("loading.lumo", ...); run.Write("demo.lumo", ...);
//   PlayerRun::Result result = run.Run({"--video"});
//   EXPECT_EQ(result.exitStatus, 0) << result.log;
//   for (const std::string& frame : run.VideoFrames()) ...
//
// The folder is removed afterwards unless LUMO_KEEP_PLAYER_RUNS is set.
#pragma once

#include <fcntl.h>
#include <signal.h>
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
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"

#ifndef LUMO_PLAYER_PATH
#error "LUMO_PLAYER_PATH names the lumo-player binary under test"
#endif
#ifndef LUMO_SOURCE_DIR
#error "LUMO_SOURCE_DIR names the source tree"
#endif

class PlayerRun {
public:
    struct Result {
        bool exited = false;    // ended by itself (not by a signal or the time limit)
        int exitStatus = -1;    // its exit status when it exited
        std::string log;        // standard output and standard error
        // How often `text` occurs in the log.
        int Count(const std::string& text) const {
            int n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
            return n;
        }
    };

    PlayerRun() {
        const std::string name = std::string("lumo-player-") + std::to_string(getpid()) + "-" +
                                 std::to_string(counter()++) + "-" + TestName();
        folder = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~PlayerRun() {
        if (std::getenv("LUMO_KEEP_PLAYER_RUNS") == nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    const std::filesystem::path& Folder() const { return folder; }

    // Writes a file of the production (folders are made as needed).
    void Write(const std::string& relativePath, const std::string& text) const {
        const std::filesystem::path path = folder / relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    void Remove(const std::string& relativePath) const { std::filesystem::remove_all(folder / relativePath); }

    // The engine's shader stubs (engine/main of the source tree), copied so
    // that a test may replace some of them with its own.
    void CopyEngineStubs() const {
        const std::filesystem::path target = folder / "engine" / "main";
        std::filesystem::create_directories(target);
        std::filesystem::copy(std::filesystem::path(LUMO_SOURCE_DIR) / "engine" / "main", target,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }

    // Environment variables for the player, on top of the test's own.
    void SetEnvironment(const std::string& name, const std::string& value) { environment[name] = value; }

    // Runs the player with `arguments` in the folder. A run that takes
    // longer than `limitSeconds` is killed and reported as not exited.
    Result Run(const std::vector<std::string>& arguments, int limitSeconds = 900) const {
        Result result;
        // Beside the folder, not in it: a test may fill the folder's disk or
        // make it read-only.
        const std::filesystem::path logPath = folder.parent_path() / (folder.filename().string() + ".player-log");
        std::vector<std::string> argumentStrings = {LUMO_PLAYER_PATH};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        const pid_t pid = SpawnInFolder(argumentStrings, environment, folder, logPath);
        if (pid < 0) {
            result.log = "fork failed";
            return result;
        }

        int status = 0;
        bool killed = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        while (true) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (done < 0) {
                status = -1;
                break;
            }
            if (std::chrono::steady_clock::now() > giveUp) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                killed = true;
                result.log = "[killed after " + std::to_string(limitSeconds) + " s]\n";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (status != -1 && WIFEXITED(status)) {
            result.exited = !killed;
            result.exitStatus = WEXITSTATUS(status);
        } else if (status != -1 && WIFSIGNALED(status)) {
            result.log += "[ended by signal " + std::to_string(WTERMSIG(status)) + "]\n";
        }
        result.log += FileBytes(logPath);
        std::filesystem::remove(logPath);
        return result;
    }

    // "videodump-00000042.jpeg": the name of video frame 42.
    static std::string FrameName(int index) {
        char name[64];
        std::snprintf(name, sizeof name, "videodump-%08d.jpeg", index);
        return name;
    }

    // Names of the "videodump-*.jpeg" files in the folder, sorted.
    std::vector<std::string> VideoFrames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("videodump-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".jpeg")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    static std::string TestName() {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return info != nullptr ? info->name() : "run";
    }

    std::filesystem::path folder;
    std::map<std::string, std::string> environment;
};
