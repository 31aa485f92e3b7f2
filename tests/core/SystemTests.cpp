/*
 * Tests System::ReadFile and System::ReadFilesInFolder on files written into a fresh folder for
 * each test. It checks both what each call returns and the exact log lines it leaves in
 * LogCapture. ReadFile gives the bytes unchanged, or nullopt with one error line.
 * ReadFilesInFolder appends the full paths of matching entries to a list the caller already holds,
 * and leaves that list as it was when the folder cannot be read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/System.h"
#include "tests/support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the test temp dir; the working directory is checked
// to be the same when the test ends.
class SystemTest : public testing::Test {
protected:
    // The folder name holds the test's name and the process id, so no two tests or concurrent runs
    // share a folder. remove_all first clears one an earlier aborted run left.
    void SetUp() override {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        root = fs::path(testing::TempDir()) /
               (std::string("lumo_system_") + test->name() + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        cwdBefore = fs::current_path();
    }
    // A changed working directory here means one of the System calls moved it and did not move it
    // back.
    void TearDown() override {
        EXPECT_EQ(fs::current_path(), cwdBefore);
        fs::remove_all(root);
    }
    std::string Write(const std::string& name, const std::string& contents) {
        const fs::path path = root / name;
        // Binary mode writes the bytes exactly as given. The temporary stream closes at the end of
        // the statement, so the file is complete when Write returns.
        std::ofstream(path, std::ios::binary) << contents;
        return path.string();
    }

    fs::path root;
    fs::path cwdBefore;
    LogCapture log;
};

TEST_F(SystemTest, ReadFileReturnsBytesUntouched) {
    // The explicit length of 16 keeps the embedded zero; the \r\n shows that no line-ending
    // translation happens.
    const std::string contents("line\r\nwith\0zero\n", 16);
    const std::string path = Write("data.bin", contents);
    const std::optional<std::string> read = System::ReadFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, contents);
    EXPECT_EQ(read->c_str()[read->size()], '\0');
    EXPECT_EQ(log.Count("]: Reading file done: " + path, kLogInfo), 1);
}

TEST_F(SystemTest, ReadFileOfEmptyFileGivesEmptyText) {
    const std::string path = Write("empty.lumo", "");
    const std::optional<std::string> read = System::ReadFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, "");
    EXPECT_STREQ(read->c_str(), "");
    // An empty file is read without an error, and ReadFile logs just the one "done" line.
    EXPECT_EQ(log.Count("[System::ReadFile():"), 1);
    EXPECT_EQ(log.Count("]: Reading file done: " + path, kLogInfo), 1);
}

TEST_F(SystemTest, ReadFileOfMissingFileFailsWithOneError) {
    const std::string path = (root / "missing.lumo").string();
    EXPECT_FALSE(System::ReadFile(path).has_value());
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Count("]: Cannot open file for read: " + path, kLogError), 1);
}

TEST_F(SystemTest, ReadFileOfFolderFailsWithoutCrashing) {
    fs::create_directories(root / "folder");
    // Enough entries that the file system keeps an index for the folder.
    for (int i = 0; i < 64; ++i) Write("folder/entry" + std::to_string(i), "x");
    const std::string path = (root / "folder").string();
    EXPECT_FALSE(System::ReadFile(path).has_value());
    EXPECT_EQ(log.CountLevel(kLogError), 1);
    EXPECT_EQ(log.Count("]: Cannot open file for read: " + path, kLogError), 1);
    // A failed read logs no "done" line after its error.
    EXPECT_EQ(log.Count("Reading file done"), 0);
}

// Folders that cannot be listed: the list keeps what it held.
TEST_F(SystemTest, ReadFilesInFolderReportsUnreadableFolders) {
    Write("plain.shader", "x");
    // The cases are a missing folder, a plain file with a trailing slash, and the same file
    // without the slash; each is reported with the path exactly as given.
    const std::vector<std::string> folders = {(root / "missing").string() + "/", (root / "plain.shader").string() + "/",
                                              (root / "plain.shader").string()};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        log.Clear();
        std::vector<std::string> list = {"kept"};
        EXPECT_FALSE(System::ReadFilesInFolder(folder, "*", list));
        EXPECT_EQ(list, std::vector<std::string>{"kept"});
        EXPECT_EQ(log.Count("[System::ReadFilesInFolder():"), 1);
        EXPECT_EQ(log.Count("]: Cannot read folder: " + folder, kLogError), 1);
    }
}

TEST_F(SystemTest, ReadFilesInFolderListsEveryEntryBehindTheFolderPath) {
    Write("stub.shader", "x");
    fs::create_directories(root / "sub");
    const std::string folder = root.string() + "/";
    std::vector<std::string> list = {"kept"};
    EXPECT_TRUE(System::ReadFilesInFolder(folder, "*", list));
    // "kept" plus four entries: ".", "..", the file and the subfolder. "*" matches dot entries and
    // folders too. Each entry is the folder string as passed, trailing slash included, followed by
    // the name. The order is not fixed, so the entries are sorted before comparing.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], "kept");
    std::vector<std::string> found(list.begin() + 1, list.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{folder + ".", folder + "..", folder + "stub.shader", folder + "sub"}));
    EXPECT_EQ(log.CountLevel(kLogError), 0);
}

TEST_F(SystemTest, ReadFilesInFolderMatchesThePattern) {
    Write("a.shader", "x");
    Write("b.txt", "x");
    const std::string folder = root.string() + "/";
    std::vector<std::string> list;
    // The pattern filters by name, so b.txt is left out.
    EXPECT_TRUE(System::ReadFilesInFolder(folder, "*.shader", list));
    EXPECT_EQ(list, std::vector<std::string>{folder + "a.shader"});
}

}  // namespace
