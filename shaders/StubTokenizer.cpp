/*
 * Cuts zero-terminated stub text into lines of tokens that point into the text and copy none of
 * it. SplitLines skips blanks and runs of line breaks and, at each token start, calls
 * GetNextQuote. GetNextQuote reads a quoted string, a colon, a "//!" marker, a word, a comment or
 * a single punctuation character. ClassifyWord turns words into keyword kinds by a linear search
 * of a table closed by an End entry. StubToken::Value strips the quotes from strings, using
 * IsClosedString to tell whether the closing quote is there.
 */
#include "shaders/StubTokenizer.h"

#include <cstring>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"

namespace Shaders {

namespace {

struct Keyword {
    const char* text;
    TokenKind kind;
};

// Lookup compares the length first and then the bytes, so "sampler2D" does not match the start of
// "sampler2DMS"; the search stops at the End entry's kind, not at its empty text.
const Keyword kKeywords[] = {
    {"float", TokenKind::Float},
    {"vec2", TokenKind::Vec2},
    {"vec3", TokenKind::Vec3},
    {"vec4", TokenKind::Vec4},
    {"mat4", TokenKind::Mat4},
    {"sampler2D", TokenKind::Sampler2D},
    {"sampler2DMS", TokenKind::Sampler2DMS},
    {"sampler2DShadow", TokenKind::Sampler2DShadow},
    {"void", TokenKind::Void},
    {"name", TokenKind::Name},
    {"returns", TokenKind::Returns},
    {"section", TokenKind::Section},
    {"min", TokenKind::Min},
    {"max", TokenKind::Max},
    {"def", TokenKind::Def},
    {"scale", TokenKind::Scale},
    {"linear", TokenKind::Linear},
    {"logarithmic", TokenKind::Logarithmic},
    {"uniform", TokenKind::Uniform},
    {"input", TokenKind::Input},
    {"output", TokenKind::Output},
    {"param", TokenKind::Param},
    {"global", TokenKind::Global},
    {"using", TokenKind::Using},
    {"auto", TokenKind::Auto},
    {"option", TokenKind::Option},
    {"ui", TokenKind::Ui},
    {"macro", TokenKind::Macro},
    {"choice", TokenKind::Choice},
    {"//!", TokenKind::MetadataMarker},
    {";", TokenKind::Semicolon},
    {":", TokenKind::Colon},
    {"=", TokenKind::Equals},
    {"", TokenKind::End},
};

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Characters that end a word.
bool EndsWord(char c) {
    // ':' is not among these, so a colon right after a word stays part of that word; only a colon
    // at the start of a token becomes a Colon token.
    return c == '\0' || c == '/' || c == ';' || c == '=' || c == ' ' || c == '\t' || IsLineBreak(c) || c == '"';
}

// True when a String token's text ends in its closing quotation mark (an
// unfinished string ends at the line break instead).
bool IsClosedString(const char* start, int length) {
    // Starts after the opening quote and steps over each escape pair. The result is true only when
    // the first unescaped quote is the last character. Example: the 4 characters "ab" in quotes
    // reach a quote at i = 3 = length - 1.
    int i = 1;
    while (i < length) {
        // A backslash that is the last character has no pair and is stepped over singly.
        if (start[i] == '\\' && i + 1 < length) {
            i += 2;
        } else if (start[i] == '"') {
            return i == length - 1;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

std::string_view StubToken::Value() const {
    // Non-string tokens and empty tokens are returned whole.
    if (kind != TokenKind::String || length < 1) return Text();
    const int end = IsClosedString(start, length) ? length - 1 : length;
    // A closed string drops both quotes: quote-ab-quote, length 4, gives end 3 and a view of 2
    // characters, "ab". An unclosed quote-ab, length 3, gives end 3 and the same "ab".
    return {start + 1, static_cast<size_t>(end - 1)};
}

StubToken ClassifyWord(const char* start, int length) {
    for (const Keyword* keyword = kKeywords; keyword->kind != TokenKind::End; ++keyword) {
        if (static_cast<int>(std::strlen(keyword->text)) == length &&
            std::memcmp(keyword->text, start, static_cast<size_t>(length)) == 0)
            return StubToken{keyword->kind, start, length};
    }
    return StubToken{TokenKind::Word, start, length};
}

StubToken GetNextQuote(const char* position, int lineNumber) {
    const char* p = position;
    if (*p == '"') {
        const char* scan = p + 1;
        // Scanning stops at the end of the text, at a line break, or at the closing quote.
        while (*scan != '\0' && !IsLineBreak(*scan) && *scan != '"') {
            if (*scan == '\\') {
                // An escape never runs over the end of the line or the text;
                // a backslash right before it is the string's last character.
                if (scan[1] == '\0' || IsLineBreak(scan[1])) {
                    ++scan;
                    break;
                }
                scan += 2;
            } else {
                ++scan;
            }
        }
        // Only a closing quote is taken into the token; an unfinished string stops before the line
        // break, and its line number goes into the error.
        if (*scan == '"') {
            ++scan;
        } else {
            REPORT_ERROR("Shaders::GetNextQuote", DiagnosticCodes::kStubMetadata, "Unfinished quotemark in line %d.",
                         lineNumber);
        }
        return StubToken{TokenKind::String, p, static_cast<int>(scan - p)};
    }
    if (*p == ':') return StubToken{TokenKind::Colon, p, 1};
    // Checked before words because '/' ends a word, and the word loop would stop at once on it.
    if (p[0] == '/' && p[1] == '/' && p[2] == '!') return StubToken{TokenKind::MetadataMarker, p, 3};

    const char* end = p;
    while (!EndsWord(*end)) ++end;
    if (end != p) return ClassifyWord(p, static_cast<int>(end - p));

    // A comment runs up to, but not including, the line break, so SplitLines still sees the break
    // and closes the line.
    if (p[0] == '/' && p[1] == '/') {
        while (*end != '\0' && !IsLineBreak(*end)) ++end;
        return StubToken{TokenKind::Comment, p, static_cast<int>(end - p)};
    }
    // The table maps ';' to Semicolon and '=' to Equals; a lone '/' is in no entry and stays a
    // Word.
    if (*p == '/' || *p == ';' || *p == '=') return ClassifyWord(p, 1);
    // Only reached when the caller breaks the contract (a blank, a line break
    // or the end of the text): one character, or nothing at the end, so a
    // reading loop always moves on.
    return StubToken{TokenKind::Word, p, *p == '\0' ? 0 : 1};
}

std::vector<StubLine> SplitLines(const char* text) {
    std::vector<StubLine> lines;
    if (!text) return lines;
    int number = 1;
    bool haveLine = false;
    StubLine current;
    const char* p = text;
    while (*p != '\0') {
        // Taken before skipping blanks, so a new line's text starts right after the preceding
        // break, with its leading blanks.
        const char* lineStart = p;
        while (*p == ' ' || *p == '\t') ++p;
        // Trailing blanks at the very end stop the loop; the final line then keeps them in its
        // textLength.
        if (*p == '\0') break;
        if (IsLineBreak(*p)) {
            const char* run = p;
            // A whole run of breaks, with any blank-only lines in between, closes at most one
            // line, so blank lines give no StubLine.
            while (IsLineBreak(*p)) {
                if (*p == '\r') ++number;
                ++p;
            }
            if (haveLine) {
                // Measured up to the first break of the run, so trailing blanks are counted.
                current.textLength = static_cast<int>(run - current.text);
                lines.push_back(std::move(current));
                current = StubLine();
                haveLine = false;
            }
            continue;
        }
        if (!haveLine) {
            current.number = number;
            current.text = lineStart;
            current.textLength = 0;
            haveLine = true;
        }
        StubToken token = GetNextQuote(p, number);
        current.tokens.push_back(token);
        // Every token read here is at least one character long, since p is on a character that is
        // not zero, a blank or a break; the loop therefore always advances.
        p += token.length;
    }
    if (haveLine) {
        current.textLength = static_cast<int>(p - current.text);  // p is at the end
        lines.push_back(std::move(current));
    }
    return lines;
}

}  // namespace Shaders
