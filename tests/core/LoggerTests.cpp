#include <gtest/gtest.h>

#include <string>

#include "core/Logger.h"
#include "tests/support/LogCapture.h"

namespace {

int gSinkCalls = 0;
void CountingSink(LogMessage) { ++gSinkCalls; }

TEST(LoggerTest, TagAndFormattedTextArriveAsOneMessage) {
    LogCapture log;
    const int line = __LINE__ + 1;
    LOG_WARNING("Audio::ListDevices", "dev %d: %s\n", 1, "Speakers");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].level, kLogWarning);
    EXPECT_EQ(log.Entries()[0].text, "[Audio::ListDevices():" + std::to_string(line) + "]: dev 1: Speakers\n");
}

TEST(LoggerTest, LevelIsPassedOnUntouched) {
    LogCapture log;
    LOG_INFO("A::B", "info");
    LOG_ERROR("A::B", "error");
    Logger::Get().Print(7, "[X():1]: ", "odd level");
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].level, 0);
    EXPECT_EQ(log.Entries()[1].level, 2);
    EXPECT_EQ(log.Entries()[2].level, 7);
}

TEST(LoggerTest, OverLongMessageIsCutToFitWithItsTerminator) {
    LogCapture log;
    const std::string tag = "[Test::Long():1]: ";
    const std::string body(Logger::kBufferSize + 5000, 'a');
    Logger::Get().Print(kLogInfo, tag.c_str(), "%s", body.c_str());
    ASSERT_EQ(log.Entries().size(), 1u);
    const std::string& text = log.Entries()[0].text;
    EXPECT_EQ(text.size(), static_cast<size_t>(Logger::kBufferSize - 1));
    EXPECT_EQ(text.compare(0, tag.size(), tag), 0);
}

// Where the cut falls relative to a two-byte character ("é" = C3 A9).
struct CutCase {
    const char* name;
    size_t asciiBefore;  // bytes of 'a' in front of the character
    size_t expectedLength;
};

class LoggerCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(LoggerCutTest, CutKeepsWholeCharactersOnly) {
    LogCapture log;
    const std::string tag = "[T():1]: ";
    const std::string body = std::string(GetParam().asciiBefore, 'a') + "\xC3\xA9" + std::string(100, 'b');
    Logger::Get().Print(kLogInfo, tag.c_str(), "%s", body.c_str());
    ASSERT_EQ(log.Entries().size(), 1u);
    const std::string& text = log.Entries()[0].text;
    EXPECT_EQ(text.size(), GetParam().expectedLength);
    // Never ends in the first half of the character.
    EXPECT_NE(static_cast<unsigned char>(text.back()), 0xC3);
}

constexpr size_t kRoom = Logger::kBufferSize - 1 - 9;  // text bytes behind the 9-byte tag
INSTANTIATE_TEST_SUITE_P(
    Cuts, LoggerCutTest,
    testing::Values(CutCase{"InsideCharacter", kRoom - 1, Logger::kBufferSize - 2},
                    CutCase{"RightAfterCharacter", kRoom - 2, Logger::kBufferSize - 1},
                    CutCase{"RightBeforeCharacter", kRoom, Logger::kBufferSize - 1}),
    [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

TEST(LoggerTest, SameSinkAddedTwiceReceivesEachMessageOnce) {
    const Delegate sink = Delegate::ForFunction(&CountingSink);
    gSinkCalls = 0;
    Logger::Get().AddSink(sink);
    Logger::Get().AddSink(sink);
    LOG_INFO("Test::Sink", "once");
    Logger::Get().RemoveSink(sink);
    EXPECT_EQ(gSinkCalls, 1);

    LOG_INFO("Test::Sink", "nobody listens");
    EXPECT_EQ(gSinkCalls, 1);
}

TEST(LoggerTest, WithoutSinksTheMessageIsStillFormatted) {
    const std::string tag = "[Test::None():1]: ";
    EXPECT_EQ(Logger::Get().Print(kLogError, tag.c_str(), "%d items", 12), static_cast<int>(tag.size() + 8));
}

}  // namespace
