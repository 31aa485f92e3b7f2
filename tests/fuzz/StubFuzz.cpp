// The stub tokenizer and analyzer on arbitrary text: lines and tokens that
// stay inside the text, metadata or a logged error, never a crash.
#include <string>

#include "shaders/StubAnalyzer.h"
#include "shaders/StubTokenizer.h"
#include "tests/fuzz/FuzzTarget.h"

LUMO_FUZZ_TARGET(stub) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* begin = text.c_str();
    const char* end = begin + std::char_traits<char>::length(begin);
    for (const Shaders::StubLine& line : Shaders::SplitLines(begin)) {
        if (line.tokens.empty() || line.text < begin || line.text + line.textLength > end) __builtin_trap();
        for (const Shaders::StubToken& token : line.tokens) {
            // Every token lies in its line and is not empty; its value lies in the token.
            if (token.length <= 0 || token.start < line.text || token.start + token.length > line.text + line.textLength)
                __builtin_trap();
            const std::string_view value = token.Value();
            if (value.data() < token.start || value.data() + value.size() > token.start + token.length) __builtin_trap();
        }
    }
    StubAnalyzer::FromText(begin);
    return 0;
}
