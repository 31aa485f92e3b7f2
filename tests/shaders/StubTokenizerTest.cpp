/*
 * Checks how Shaders::SplitLines breaks stub text into numbered lines of tokens. It covers line
 * numbering, dropped blank lines, token kinds and texts, and quoted strings along with the errors
 * an unfinished one logs. Each test runs a table of cases under SCOPED_TRACE. The helpers flatten
 * a line's tokens into their kinds or their texts, so a whole line is compared in one EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaders/StubTokenizer.h"
#include "tests/shaders/StubTestSupport.h"

using Shaders::SplitLines;
using Shaders::StubLine;
using Shaders::TokenKind;

namespace {

struct ExpectedLine {
    int number;
    std::string text;
};

struct LineCase {
    const char* label;
    std::string input;
    std::vector<ExpectedLine> lines;
};

std::vector<TokenKind> KindsOf(const StubLine& line) {
    std::vector<TokenKind> kinds;
    for (const Shaders::StubToken& token : line.tokens) kinds.push_back(token.kind);
    return kinds;
}

std::vector<std::string> TextsOf(const StubLine& line) {
    std::vector<std::string> texts;
    for (const Shaders::StubToken& token : line.tokens) texts.emplace_back(token.Text());
    return texts;
}

}  // namespace

TEST(StubTokenizer, LinesAreCountedByCarriageReturnsAndKeepTheirText) {
    const std::vector<LineCase> cases = {
        {"crlf with a blank line", "a\r\n\r\n  b", {{1, "a"}, {3, "  b"}}},
        {"bare line feeds count nothing", "a\nb\n\nc\n", {{1, "a"}, {1, "b"}, {1, "c"}}},
        {"bare carriage returns", "a\rb\r\rc", {{1, "a"}, {2, "b"}, {4, "c"}}},
        {"blank-only lines vanish", " \t\r\n\t x \t\r\n  \r\n", {{2, "\t x \t"}}},
        {"last line without a break keeps trailing blanks", "x\r\ny z  ", {{1, "x"}, {2, "y z  "}}},
        {"empty text", "", {}},
        {"only blanks", "  \t ", {}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<StubLine> lines = SplitLines(c.input.c_str());
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].number, c.lines[i].number) << "line " << i;
            EXPECT_EQ(std::string(lines[i].Text()), c.lines[i].text) << "line " << i;
            // Lines that held only blanks are dropped, so every line that is kept has at least one
            // token.
            EXPECT_FALSE(lines[i].tokens.empty());
        }
    }
}

TEST(StubTokenizer, TokenKinds) {
    struct Case {
        const char* line;
        std::vector<TokenKind> kinds;
        std::vector<std::string> texts;
    };
    // Quoted text with its blanks inside is one String token. A lone slash is a Word, and "//"
    // takes the rest of the line as one Comment.
    const std::vector<Case> cases = {
        {":param vec4 tint;",
         {TokenKind::Colon, TokenKind::Param, TokenKind::Vec4, TokenKind::Word, TokenKind::Semicolon},
         {":", "param", "vec4", "tint", ";"}},
        {"// note", {TokenKind::Comment}, {"// note"}},
        {"//! x", {TokenKind::MetadataMarker, TokenKind::Word}, {"//!", "x"}},
        {"//!:name", {TokenKind::MetadataMarker, TokenKind::Colon, TokenKind::Name}, {"//!", ":", "name"}},
        {"a/b", {TokenKind::Word, TokenKind::Word, TokenKind::Word}, {"a", "/", "b"}},
        {"x=1; // c", {TokenKind::Word, TokenKind::Equals, TokenKind::Word, TokenKind::Semicolon, TokenKind::Comment},
         {"x", "=", "1", ";", "// c"}},
        // Keywords match whole words, exactly and case-sensitively; uint is none.
        {"uint Float floats sampler2DShadow sampler2DMS choice",
         {TokenKind::Word, TokenKind::Word, TokenKind::Word, TokenKind::Sampler2DShadow, TokenKind::Sampler2DMS,
          TokenKind::Choice},
         {"uint", "Float", "floats", "sampler2DShadow", "sampler2DMS", "choice"}},
        {"\tvoid\tf", {TokenKind::Void, TokenKind::Word}, {"void", "f"}},
        {"a\"b c\"d", {TokenKind::Word, TokenKind::String, TokenKind::Word}, {"a", "\"b c\"", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<StubLine> lines = SplitLines(c.line);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(KindsOf(lines[0]), c.kinds);
        EXPECT_EQ(TextsOf(lines[0]), c.texts);
    }
}

TEST(StubTokenizer, QuotedStrings) {
    LogCapture log;
    struct Case {
        const char* label;
        std::string input;
        std::string text;   // of the first token
        std::string value;  // of the first token
        int errors;
    };
    // Text keeps the quotation marks and Value drops them, but backslash escapes are not undone,
    // so "a\"b" keeps its backslash in the value. An unfinished quote ends at the line end, logs
    // one error and keeps what came before the break, a trailing backslash included.
    const std::vector<Case> cases = {
        {"plain", "\"x y\" z", "\"x y\"", "x y", 0},
        {"escaped quote stays inside", "\"a\\\"b\" c", "\"a\\\"b\"", "a\\\"b", 0},
        {"escaped backslash then the end", "\"a\\\\\"", "\"a\\\\\"", "a\\\\", 0},
        {"empty", "\"\"", "\"\"", "", 0},
        {"unfinished at the line end", "\"abc\r\nnext", "\"abc", "abc", 1},
        {"unfinished at the end of the text", "\"abc", "\"abc", "abc", 1},
        {"backslash before the line end", "\"ab\\\nnext", "\"ab\\", "ab\\", 1},
        {"lone quotation mark", "\"", "\"", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One capture serves every case, so it is cleared first and counts only the errors of this
        // case.
        log.Clear();
        const std::vector<StubLine> lines = SplitLines(c.input.c_str());
        ASSERT_FALSE(lines.empty());
        ASSERT_FALSE(lines[0].tokens.empty());
        EXPECT_EQ(lines[0].tokens[0].kind, TokenKind::String);
        EXPECT_EQ(std::string(lines[0].tokens[0].Text()), c.text);
        EXPECT_EQ(std::string(lines[0].tokens[0].Value()), c.value);
        EXPECT_EQ(log.CountLevel(kLogError), c.errors) << log.All();
        // Reading goes on with the next line.
        if (c.input.find("next") != std::string::npos) {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(std::string(lines[1].Text()), "next");
        }
    }
}

TEST(StubTokenizer, UnfinishedQuoteReportsTheLineNumber) {
    LogCapture log;
    SplitLines("a\r\n\r\nb \"open\r\nc");
    EXPECT_EQ(CountExact(log, kLogError, "Shaders::GetNextQuote", "Unfinished quotemark in line 3."), 1) << log.All();
    EXPECT_EQ(log.Entries().size(), 1u);
}
