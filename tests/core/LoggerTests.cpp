/*
 * Tests the logger through LogCapture and through its own sinks. A tagged, printf-formatted
 * message reaches the sinks as one LogMessage with its level unchanged. Over-long text is cut to
 * the buffer size less its terminator, without ending inside a two-byte character. A sink added
 * twice is called once, and threads printing at once each deliver whole messages, one sink call at
 * a time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "tests/support/LogCapture.h"

namespace {

// A global, so the test that uses it sets it to zero before adding its sink.
int gSinkCalls = 0;
void CountingSink(LogMessage) { ++gSinkCalls; }

TEST(LoggerTest, TagAndFormattedTextArriveAsOneMessage) {
    LogCapture log;
    // The macro puts the line it stands on into the tag, which has the form "[Tag():line]: ", so
    // the expected line is the one after this.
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
    // Print takes the level as a plain int, so 7 arrives as 7. The macros' levels show as 0 for
    // info and 2 for error.
    Logger::Get().Print(7, "[X():1]: ", "odd level");
    ASSERT_EQ(log.Entries().size(), 3u);
    EXPECT_EQ(log.Entries()[0].level, 0);
    EXPECT_EQ(log.Entries()[1].level, 2);
    EXPECT_EQ(log.Entries()[2].level, 7);
}

// The body is 5000 bytes longer than the whole buffer, yet the text that arrives is kBufferSize -
// 1 bytes and still starts with the full tag.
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

// With kRoom - 1 'a's, only the character's first byte fits, so both bytes are dropped
// (kBufferSize - 2). With kRoom - 2, the character ends exactly at the limit. With kRoom, the cut
// falls just before it. Both of the last two give kBufferSize - 1 bytes.
constexpr size_t kRoom = Logger::kBufferSize - 1 - 9;  // text bytes behind the 9-byte tag
INSTANTIATE_TEST_SUITE_P(
    Cuts, LoggerCutTest,
    testing::Values(CutCase{"InsideCharacter", kRoom - 1, Logger::kBufferSize - 2},
                    CutCase{"RightAfterCharacter", kRoom - 2, Logger::kBufferSize - 1},
                    CutCase{"RightBeforeCharacter", kRoom, Logger::kBufferSize - 1}),
    [](const testing::TestParamInfo<CutCase>& param) { return std::string(param.param.name); });

// An equal delegate added a second time is not added again, so one message calls it once, and
// after one RemoveSink it hears nothing more.
TEST(LoggerTest, SameSinkAddedTwiceReceivesEachMessageOnce) {
    const auto sink = Delegate::ForFunction(&CountingSink);
    gSinkCalls = 0;
    Logger::Get().AddSink(sink);
    Logger::Get().AddSink(sink);
    LOG_INFO("Test::Sink", "once");
    Logger::Get().RemoveSink(sink);
    EXPECT_EQ(gSinkCalls, 1);

    LOG_INFO("Test::Sink", "nobody listens");
    EXPECT_EQ(gSinkCalls, 1);
}

// Several threads log long messages at once (the video encoder's thread and
// the driver's callbacks do beside the main thread): every message reaches
// the sink whole, never another thread's text written over part of it.
struct WholeMessageSink {
    static constexpr int kThreads = 4;
    static constexpr int kMessagesPerThread = 200;
    static constexpr size_t kBodyLength = 4000;
    std::atomic<int> whole{0};
    std::atomic<int> garbled{0};
    std::atomic<int> inSink{0};
    std::atomic<int> overlapping{0};

    static std::string Body(int thread) { return std::string(kBodyLength, static_cast<char>('a' + thread)); }
    // inSink counts the sink calls in progress; entering while another is still running counts as
    // overlapping.
    void OnMessage(LogMessage message) {
        if (inSink.fetch_add(1) != 0) ++overlapping;
        const std::string text = message.text;
        const std::string tag = "[Test::Thread():1]: ";
        // The thread's letter is read from the first body byte, so a message of the wrong length
        // or with letters mixed from two threads counts as garbled.
        const bool ok = text.size() == tag.size() + kBodyLength && text.compare(0, tag.size(), tag) == 0 &&
                        text == tag + Body(text[tag.size()] - 'a');
        ++(ok ? whole : garbled);
        --inSink;
    }
};

TEST(LoggerTest, ThreadsLoggingAtOnceDeliverWholeMessagesOneAtATime) {
    WholeMessageSink sink;
    const auto delegate = Delegate::ForMember<WholeMessageSink, &WholeMessageSink::OnMessage, LogMessage>(&sink);
    Logger::Get().AddSink(delegate);
    // Every thread waits here until all four are ready, so their Print calls really run at the
    // same time.
    std::latch start(WholeMessageSink::kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < WholeMessageSink::kThreads; ++t) {
        threads.emplace_back([t, &start] {
            const std::string body = WholeMessageSink::Body(t);
            start.arrive_and_wait();
            for (int i = 0; i < WholeMessageSink::kMessagesPerThread; ++i)
                Logger::Get().Print(kLogInfo, "[Test::Thread():1]: ", "%s", body.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Removed before `sink` leaves scope, since the delegate points at this stack object while the
    // Logger outlives the test.
    Logger::Get().RemoveSink(delegate);
    EXPECT_EQ(sink.garbled.load(), 0);
    EXPECT_EQ(sink.overlapping.load(), 0);
    EXPECT_EQ(sink.whole.load(), WholeMessageSink::kThreads * WholeMessageSink::kMessagesPerThread);
}

TEST(LoggerTest, WithoutSinksTheMessageIsStillFormatted) {
    const std::string tag = "[Test::None():1]: ";
    // Print returns the formatted length: the 18-byte tag plus the 8 bytes of "12 items" gives 26.
    EXPECT_EQ(Logger::Get().Print(kLogError, tag.c_str(), "%d items", 12), static_cast<int>(tag.size() + 8));
}

}  // namespace
