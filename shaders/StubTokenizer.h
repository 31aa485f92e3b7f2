// The lexical layer of shader stub text: cutting a stub into lines and
// tokens. The metadata grammar (StubAnalyzer) is built on these tokens.
//
// Tokens and lines point into the stub text, which must outlive them.
#pragma once

#include <string_view>
#include <vector>

namespace Shaders {

enum class TokenKind : int {
    End = -1,  // closes the keyword table
    Word = 0,  // any other word, or a single "/"
    Comment = 1,
    MetadataMarker = 2,  // "//!"
    Semicolon = 3,
    Colon = 4,
    Equals = 5,
    String = 6,  // a quoted string, quotation marks included
    Float = 7,
    Vec2 = 8,
    Vec3 = 9,
    Vec4 = 10,
    Mat4 = 11,
    Sampler2D = 12,
    Sampler2DMS = 13,
    Sampler2DShadow = 14,
    Void = 15,
    Name = 16,
    Returns = 17,
    Section = 18,
    Min = 19,
    Max = 20,
    Def = 21,
    Scale = 22,
    Linear = 23,
    Logarithmic = 24,
    Uniform = 25,
    Input = 26,
    Output = 27,
    Param = 28,
    Global = 29,
    Using = 30,
    Auto = 31,
    Option = 32,
    Ui = 33,
    Macro = 34,
    Choice = 35,
};

struct StubToken {
    TokenKind kind = TokenKind::Word;
    const char* start = nullptr;
    int length = 0;

    std::string_view Text() const { return {start, static_cast<size_t>(length)}; }
    // The text without its first and last character for a complete string
    // (escapes stay as written); the text itself for every other token.
    std::string_view Value() const;
};

// One line of stub text that holds at least one token.
struct StubLine {
    // Counts carriage returns: the ordinary 1-based number with CR LF line
    // ends, 1 for every line of a text with bare line feeds.
    int number = 1;
    std::vector<StubToken> tokens;
    const char* text = nullptr;  // first character after the preceding line break
    int textLength = 0;          // up to the line break, trailing blanks included

    std::string_view Text() const { return {text, static_cast<size_t>(textLength)}; }
};

// The non-empty lines of a zero-terminated text, in order.
std::vector<StubLine> SplitLines(const char* text);

// Reads the token that starts at `position` (not a blank, tab or line
// break). `lineNumber` only goes into the error message of an unfinished
// quoted string.
StubToken GetNextQuote(const char* position, int lineNumber);

// The keyword kind of exactly these characters, else Word.
StubToken ClassifyWord(const char* start, int length);

}  // namespace Shaders
