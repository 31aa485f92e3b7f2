// Stubs beyond what the OpenGL driver's compiler can take: the builder
// refuses them, naming the stub, instead of handing Mesa a text that
// overflows its stack or keeps it busy for minutes. Just within the limits
// the build goes on (the lumo tool's tests compile such a stub).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/ValueNode.h"
#include "shaders/ShaderBuilder.h"
#include "tests/shaders/StubTestSupport.h"

namespace {

const char* const kPlainUber = ":name \"uber\"\nSHADER\n{\n}\n";
const char* const kVertex = ":name \"vs\"\n:input vec3 aPosition\nSHADER\n{\n  gl_Position = vec4(aPosition, 1.0);\n}\n";

// Stub code: `body` as the stub's function.
std::string Body(const std::string& body) { return "SHADER\n{\n" + body + "\n}\n"; }

std::string Repeat(const std::string& text, size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) all += text;
    return all;
}

// "float x = u+u+...+u;" with `terms` terms: the tightest long expression.
std::string LongSum(size_t terms) {
    return "  float u = gl_FragCoord.x;\n  float x = u" + Repeat("+u", terms - 1) + ";\n  colour = vec4(x);";
}

// Functions f1 ... f`count - 1`, each calling the one before.
std::string Functions(size_t count) {
    std::string all;
    for (size_t i = 1; i < count; ++i)
        all += "float f" + std::to_string(i) + "(float a) { return f" + std::to_string(i - 1) + "(a) + 1.0; }\n";
    return all;
}

std::string AllMessages(const ShaderSource& source) {
    std::string all;
    for (const BuildMessage& message : source.messages) all += message.text + "\n";
    return all;
}

class StubLimits : public ::testing::Test {
protected:
    std::shared_ptr<ShaderSource> Build(const std::shared_ptr<StubNode>& fragment) {
        return ShaderBuilder::FromStubs(MakeStub(kVertex), fragment,
                                        [this](const std::string& name) { return name == "uber" ? uber : nullptr; });
    }
    std::shared_ptr<StubNode> uber = MakeStub(kPlainUber);
};

TEST_F(StubLimits, RefusesStubsBeyondTheLimitsNamingThem) {
    // A stub's code is "SHADER\n{\n" BODY "\n}\n": 33 bytes with a body of one statement of 21.
    const size_t spaces = ShaderBuilder::kMaxStubCodeBytes - 33;
    const size_t nesting = static_cast<size_t>(ShaderBuilder::kMaxStubNesting);
    struct Case {
        const char* what;
        std::string code;
        std::string message;  // empty: the build completes
    } cases[] = {
        {"an expression of 40,000 terms", Body(LongSum(40000)),
         " bytes of code; at most 65536 are built (longer code can crash the OpenGL driver's compiler)."},
        {"code of exactly the limit", Body("  colour = vec4(0.0);" + std::string(spaces, ' ')), ""},
        {"code a byte over the limit", Body("  colour = vec4(0.0);" + std::string(spaces + 1, ' ')),
         "has 65537 bytes of code"},
        {"3,000 functions, each calling the one before",
         "float f0(float a) { return a; }\n" + Functions(3000) + Body("  colour = vec4(f2999(1.0));"),
         " bytes of code; at most 65536 are built"},
        {"parentheses nested 300 deep", Body("\n\n  colour = vec4(" + Repeat("(", 300) + "1.0" + Repeat(")", 300) + ");"),
         "nests brackets 302 deep (line 3 of its code); at most 256 levels are built."},
        {"blocks nested as deep as allowed",
         Body(Repeat("{", nesting - 2) + "colour = vec4(0.0);" + Repeat("}", nesting - 2)), ""},
        {"brackets in comments do not count",
         Body("  // " + Repeat("(", 1000) + "\n  /* " + Repeat("[{", 1000) + " */ colour = vec4(0.0);"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<ShaderSource> source =
            Build(MakeStub(":name \"monster\"\n:output vec4 colour\n" + c.code));
        ASSERT_NE(source, nullptr);
        if (c.message.empty()) {
            EXPECT_EQ(source->outcome, ShaderBuildOutcome::Complete) << AllMessages(*source);
        } else {
            EXPECT_EQ(source->outcome, ShaderBuildOutcome::Failed);
            EXPECT_NE(AllMessages(*source).find("[ShaderBuilder::CheckStubLimits():"), std::string::npos);
            EXPECT_NE(AllMessages(*source).find("]: Stub 'monster' "), std::string::npos) << AllMessages(*source);
            EXPECT_NE(AllMessages(*source).find(c.message), std::string::npos) << AllMessages(*source);
        }
    }
}

// Stubs each within the limit whose stage together is over it: the stage is
// refused, naming its largest stub.
TEST_F(StubLimits, RefusesAStageBeyondTheLimitNamingItsLargestStub) {
    const auto helper = [](const std::string& name, size_t bytes) {
        return MakeStub(":name \"" + name + "\"\n:returns vec4\nSHADER\n{\n  return vec4(0.0);" +
                        std::string(bytes, ' ') + "\n}\n");
    };
    auto fragment = MakeStub(":name \"main\"\n:output vec4 colour\n:param vec4 a\n:param vec4 b\n" +
                             Body("  colour = a + b;"));
    auto a = helper("helper/a", 50000), b = helper("helper/b", 60000);
    fragment->GetParameterSlot(fragment->GetMetadata()->params[0])->Connect(a);
    fragment->GetParameterSlot(fragment->GetMetadata()->params[1])->Connect(b);
    std::shared_ptr<ShaderSource> source = Build(fragment);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->outcome, ShaderBuildOutcome::Complete) << AllMessages(*source);

    // Two stubs of 65,531 bytes of code: with the rest, over 131,072.
    b->SetText(":name \"helper/b\"\n:returns vec4\nSHADER\n{\n  return vec4(0.0);" + std::string(65500, ' ') +
               "\n}\n");
    fragment->GetParameterSlot(fragment->GetMetadata()->params[0])->Connect(helper("helper/c", 65500));
    source = Build(fragment);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->outcome, ShaderBuildOutcome::Failed);
    EXPECT_NE(AllMessages(*source).find("]: The fragment stage is "), std::string::npos) << AllMessages(*source);
    EXPECT_NE(AllMessages(*source).find(" bytes long; at most 131072 are built (its largest stub: 'helper/"),
              std::string::npos)
        << AllMessages(*source);
}

}  // namespace
