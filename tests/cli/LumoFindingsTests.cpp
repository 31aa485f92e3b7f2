// What `lumo validate` tells an author about the mistakes authors make: each
// finding on its line, its node named, a fix suggested where there is one,
// the compiler's messages at the stub's own line, and the same as JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/DiagnosticCodes.h"
#include "tests/support/LumoToolRun.h"
#include "tests/support/TestMusic.h"
#include "tests/support/FileBytes.h"

namespace {

// Prefixes every file name with "findings-" so that this file's documents stay apart from other
// tests' files. Each case loop reuses one name, so a case's document replaces the one before it.
// The JSON check of the misspelt stub keyword calls this twice with one name and one text, and
// expects both calls to give the same path.
std::string Write(const std::string& name, const std::string& text) {
    return WriteTempDocument("findings-" + name, text);
}

// Each case validates one document and checks three things: the exit status (1 when an error is
// found, 0 for warnings only, 2 for a JSON syntax error), the full finding, and that the finding
// appears exactly once.
TEST(LumoFindings, MistakesArePlacedNamedAndGetASuggestion) {
    // label names the case in failure output, document is the whole .lumo text, and status is the
    // exit code validate must return.
    struct Case {
        const char* label;
        std::string document;
        int status;
        // Begins with ":" because the loop appends it straight after the file's path, giving
        // "PATH:LINE:COLUMN: ...". The line and column here are written out by hand, because each
        // document comes from a fixed template.
        const char* finding;  // in standard error, once
    } cases[] = {
        {"misspelt slot", Production(R"("Clip Lenght": {"default": 16})"), 1,
         ":8:110: error: node 10 \"intro\" (Clip): no slot \"Clip Lenght\"; did you mean \"Clip Length\"? "
         "[unknown-slot]"},
        {"misspelt class", Production(R"("Clip Length": {"default": 16})", "Floats To Vec"), 1,
         ":6:10: error: node 24 \"cam orbit\": unknown class \"Floats To Vec\"; did you mean \"Floats To Vec3\" or "
         "\"Floats To Vec4\"? The node is skipped. [unknown-class]"},
        // One cause, one error: what hangs off the skipped node is a note.
        {"connection to a skipped node", Production(R"("Clip Length": {"default": 16})", "Floats To Vec"), 1,
         ":5:81: note: node 6 \"cube\" (Drawable): slot \"Rotate\": node 24 was skipped (see above); not "
         "connected [skipped-node]"},
        {"JSON syntax", "{\"nodes\": [\n  {\"node\": \"Float\" \"id\": 3}\n]}", 2,
         ":2:20: error: not valid JSON: Missing a comma or '}' after an object member. [json-syntax]"},
        {"a clip with a length of 0", Production(R"("Clip Length": {"default": 0})"), 0,
         ":8:110: warning: node 10 \"intro\" (Clip): \"Clip Length\" is 0: the clip never shows [empty-clip]"},
        {"a clip that shows nothing",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Clip\", \"id\": 11, \"slots\": {\"Clip Length\": {\"default\": 4}}}"),
         0, ":10:2: warning: node 11 (Clip): the clip has no scene and clears nothing: it shows nothing [empty-clip]"},
        {"a connection refused for its type",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Drawable\", \"id\": 12, \"slots\": {\"Mesh\": {\"connect\": 24}}}"),
         0, ":10:42: warning: node 12 (Drawable): slot \"Mesh\" does not take node 24 \"cam orbit\" (Floats To Vec3); "
            "the connection is dropped [connection-dropped]"},
        {"spline keys out of order",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Float Spline\", \"id\": 13, \"base\": [{\"time\": 4, \"value\": 1, \"autotangent\": false, "
                    "\"breakpoint\": false, \"linear\": false}, {\"time\": 0, \"value\": 0, \"autotangent\": false, "
                    "\"breakpoint\": false, \"linear\": false}]}"),
         // At the key that comes before an earlier one.
         0, ":10:131: warning: node 13 (Float Spline): keys of \"base\" are not in time order (key 1 comes before an "
            "earlier one) and \"autotangent\" is off"},
        {"a stub parameter nothing feeds",
         Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                    ",\n{\"node\": \"Stub\", \"id\": 14, \"name\": \"beat\", \"source\": \":name \\\"t/beat\\\"\\n:returns "
                    "vec4\\n:param float decay\\n:param float rate\\nSHADER\\n{\\n  return vec4(decay * rate);\\n}\\n\", "
                    "\"slots\": {\"rate\": {\"default\": 1}}}"),
         // At the "source", with the line that declares the parameter.
         0, ":10:44: warning: node 14 \"beat\" (Stub): line 3 of its stub text: parameter \"decay\" is fed by nothing in "
            "the document: it stays 0"},
    };
    // Cases run one after another in a single test, so one failing case does not stop the rest
    // from being checked.
    for (const Case& c : cases) {
        // Tags every failure inside this iteration with the case's label; without it, the messages
        // of the many cases could not be told apart.
        SCOPED_TRACE(c.label);
        // Every case writes under the same name, so the validate run below reads the document this
        // iteration just wrote.
        const std::string path = Write("mistake", c.document);
        // LumoOutput::Both is asked for so that r.out holds the text the findings are searched in.
        LumoToolResult r = RunLumo("validate " + kStubs + path, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        // The expected text is the absolute path followed by the finding's ":LINE:COLUMN:
        // severity: ..." tail.
        const std::string expected = path + c.finding;
        // Finds the first occurrence; its position is kept so the next check can look past it.
        const size_t at = r.out.find(expected);
        EXPECT_NE(at, std::string::npos) << "expected: " << expected << "\n" << r.out;
        // Searching again from at + 1 enforces "once". If the finding were printed twice, this
        // search would return the second position and fail.
        EXPECT_EQ(r.out.find(expected, at + 1), std::string::npos) << r.out;
    }
}

// "LINE:COLUMN" of the first `marker` in `text` after the first `after`
// (the documents here are ASCII).
std::string PlaceOf(const std::string& text, const std::string& marker, const std::string& after = "") {
    // With after left empty, text.find("") returns 0 and the search starts at the top. If after is
    // not in the text, npos becomes the start position, and find from beyond the end returns npos.
    const size_t at = text.find(marker, text.find(after));
    // Returns a string that cannot match real output, so the caller's expectation fails and prints
    // which marker was missing.
    if (at == std::string::npos) return "(no " + marker + ")";
    // lineStart is the first byte after the last newline before the marker, or 0 when the marker
    // is on the first line.
    const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    // Lines count from 1, and each newline before the marker adds one.
    int line = 1;
    // The bool from the comparison adds 0 or 1. For "ab\ncd" with marker "c", at is 3, one newline
    // comes before it, so line is 2.
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    // The column is 1-based and counts bytes, which equals characters only because the documents
    // are ASCII. In the "ab\ncd" example, lineStart is 3 and at is 3, so the result is "2:1".
    return std::to_string(line) + ":" + std::to_string(at - lineStart + 1);
}

// A finding about a member is placed at that member (its name; a vector's
// component at fault at the component), as JSON Schema validators point at
// the path; what is wrong in a Stub's text at its "source", with the line of
// the text.
TEST(LumoFindings, MistakesInAMemberAreAtThatMember) {
    // Builds the production with a clip length of 16 and the valid class "Floats To Vec3", then
    // appends one extra node entry after ",\n". That way the appended node is the only thing at
    // fault.
    auto with = [](const std::string& entry) {
        return Production(R"("Clip Length": {"default": 16})", "Floats To Vec3", ",\n" + entry);
    };
    // Starts from the default production and removes its movie connection, so the Document node is
    // left with no Movie.
    std::string noMovie = Production();
    // 26 is the length of the erased literal, so exactly that member goes. If the production
    // lacked it, find would give npos and erase would throw std::out_of_range.
    noMovie.erase(noMovie.find(R"(, "movie": {"connect": 20})"), 26);
    // Unlike the first test, each case names a marker in the document instead of a hand-written
    // place. PlaceOf then derives the line and column from the document itself.
    struct Case {
        const char* label;
        std::string document;
        // Searched for from the top of the document, so the marker must first occur at the member
        // the finding is about. For example, "y": "2" picks out the faulty vector component rather
        // than the whole value.
        const char* at;  // where in the document the finding points
        int status;
        // The expected text begins at the severity word, because the loop builds
        // "PATH:LINE:COLUMN: " in front of it.
        const char* finding;  // after "FILE:LINE:COLUMN: ", once
    } cases[] = {
        {"a value that is no number", with(R"({"node": "Float", "id": 30, "name": "speed", "value": "fast"})"),
         R"("value": "fast")", 1,
         "error: node 30 \"speed\" (Float): member \"value\" is missing or not a number; the value stays 0 "
         "[bad-value]"},
        {"a vector value's component", with(R"({"node": "Vec3", "id": 31, "value": {"x": 1, "y": "2", "z": 3}})"),
         R"("y": "2")", 1,
         "error: node 31 (Vec3): member \"value\" is missing or not a vector object with numbers x, y, z; the value "
         "stays zero [bad-value]"},
        {"a value that is missing", with(R"({"node": "Float", "id": 30, "name": "speed"})"),
         R"("node": "Float", "id": 30)", 1, "error: node 30 \"speed\" (Float): member \"value\" is missing"},
        {"a default of another type",
         with(R"({"node": "Floats To Vec3", "id": 32, "slots": {"X": {"default": "one"}, "Y": {"default": 0}, "Z": {"default": 0}}})"),
         R"("default": "one")", 1,
         "error: node 32 (Floats To Vec3): slot \"X\": \"default\" is not a number; ignored [bad-default]"},
        {"a vector default without z",
         with(R"({"node": "Drawable", "id": 33, "slots": {"Rotate": {"default": {"x": 0, "y": 0}}}})"),
         R"("default": {"x": 0, "y": 0})", 1,
         "error: node 33 (Drawable): slot \"Rotate\": \"default\" is not a vector object with x, y, z; ignored "
         "[bad-default]"},
        {"a spline key's time",
         with(R"({"node": "Float Spline", "id": 34, "base": [{"time": "0", "value": 1, "autotangent": true, "breakpoint": false, "linear": false}]})"),
         R"("time": "0")", 1,
         "error: node 34 (Float Spline): key 0 of \"base\" needs numbers \"time\" and \"value\"; skipped "
         "[bad-spline-key]"},
        {"a spline key's flag",
         with(R"({"node": "Float Spline", "id": 34, "base": [{"time": 0, "value": 1, "autotangent": true, "breakpoint": false, "linear": 0}]})"),
         R"("linear": 0)", 1,
         "error: node 34 (Float Spline): key 0 of \"base\": \"linear\" is missing or not a boolean; taken as false "
         "[bad-spline-key]"},
        {"a slot's ghost flag",
         with(R"({"node": "Floats To Vec3", "id": 35, "slots": {"X": {"ghost": "yes", "default": 0}, "Y": {"default": 0}, "Z": {"default": 0}}})"),
         R"("ghost": "yes")", 1,
         "error: node 35 (Floats To Vec3): slot \"X\": \"ghost\" is not a boolean; taken as false [bad-member]"},
        {"a position", with(R"({"node": "Float", "id": 36, "value": 1, "position": {"x": 10, "y": "top"}})"),
         R"("y": "top")", 1,
         "error: node 36 (Float): member \"position\" needs numbers \"x\" and \"y\"; ignored [bad-member]"},
        {"a mesh's vertices",
         with(R"({"node": "Static Mesh", "id": 37, "format": 1, "vertexcount": 1, "vertices": [0, 0]})"),
         R"("vertices")", 1,
         "error: node 37 (Static Mesh): member \"vertices\" holds 2 numbers, 3 needed for 1 vertices of 3 floats; "
         "no mesh. [bad-mesh]"},
        {"a texture's pixels",
         with(R"({"node": "Texture", "id": 38, "width": 2, "height": 1, "type": "RGBA8", "base64": "AAAA"})"),
         R"("base64")", 1,
         "error: node 38 (Texture): member \"base64\" holds 3 bytes, 8 needed for 2 x 1 RGBA8; the rest is zero. "
         "[bad-texture]"},
        {"a stub's metadata line",
         with(R"({"node": "Stub", "id": 39, "name": "glow", "source": ":name \"t/glow\"\n:returns vec4\n:param float\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1,
         "error: node 39 \"glow\" (Stub): line 3 of its stub text: "},
        {"a stub's global uniform",
         with(R"({"node": "Stub", "id": 39, "name": "glow", "source": ":name \"t/glow\"\n:returns vec4\n:global float gTme\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1,
         "error: node 39 \"glow\" (Stub): line 3 of its stub text: no global uniform \"gTme\"; did you mean "
         "\"gTime\"? [unknown-global]"},
        {"a stub without a name",
         with(R"({"node": "Stub", "id": 39, "source": ":returns vec4\nSHADER\n{\n  return vec4(1.0);\n}\n"})"),
         R"("source")", 1, "error: node 39 (Stub): Shader stub has no name. [stub-metadata]"},
        {"a stub without its text", with(R"({"node": "Stub", "id": 40, "name": "empty"})"),
         R"("node": "Stub", "id": 40)", 1,
         "error: node 40 \"empty\" (Stub): member \"source\" is missing or not a string; the stub is empty "
         "[stub-source]"},
        {"a document without a movie", noMovie, R"("node": "Document")", 0,
         "warning: node 1 (Document): slot \"movie\" holds no Movie node: the document's clips never play; connect a "
         "\"Movie\" node whose \"clips\" hold them [nothing-plays]"},
        {"a movie without clips", with(R"({"node": "Movie", "id": 41, "slots": {"clips": {"connect": []}}})"),
         R"("clips": {"connect": []})", 0,
         "warning: node 41 (Movie): the movie has no clips: there is nothing to play; connect \"Clip\" nodes to its "
         "\"clips\" [nothing-plays]"},
    };
    // Same run-and-find-once pattern as the first test. Only the place differs: here it is
    // computed from the case's own document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case reuses the name "member", so each validate run reads the document written
        // just above it.
        const std::string path = Write("member", c.document);
        LumoToolResult r = RunLumo("validate " + kStubs + path, LumoOutput::Both);
        EXPECT_EQ(r.status, c.status) << r.out;
        // For the Float value "fast", PlaceOf returns the line and column of "value": "fast", so a
        // finding placed at the node's opening brace instead would not match.
        const std::string expected = path + ":" + PlaceOf(c.document, c.at) + ": " + c.finding;
        const size_t at = r.out.find(expected);
        EXPECT_NE(at, std::string::npos) << "expected: " << expected << "\n" << r.out;
        // The second search from at + 1 makes a repeated finding fail the case.
        EXPECT_EQ(r.out.find(expected, at + 1), std::string::npos) << r.out;
    }
}

// The mistakes that used to pass in silence, or were told as several
// errors for one cause: each is one error or warning at the member or node
// that causes it (what follows from it is notes), and nothing else.
TEST(LumoFindings, EachMistakeIsOneFindingAtItsCause) {
    // Same template as the member test: a valid Floats To Vec3 with one node entry appended, so
    // each case's extra node carries its one mistake.
    auto with = [](const std::string& entry) {
        return Production(R"("Clip Length": {"default": 16})", "Floats To Vec3", ",\n" + entry);
    };
    // Takes text by value and replaces only the first occurrence of from. If from is absent, find
    // returns npos and replace throws std::out_of_range, which fails the test instead of silently
    // leaving the document unchanged.
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        // Returns the modified copy; the caller's string is untouched.
        return text;
    };
    // The default production, which later checks rely on to validate with 0 errors and 0 warnings;
    // the tempo and clip-start cases edit copies of it.
    const std::string clean = Production();
    // Two Float nodes share id 30; the second is the one reported. Adjacent literals join the
    // first node, its comma and the newline before the second node's text is added.
    const std::string twoIds = with(R"({"node": "Float", "id": 30, "name": "a", "value": 1},)" "\n" +
                                    std::string(R"({"node": "Float", "id": 30, "name": "b", "value": 2})"));
    // The overlay's fragment stub with a misspelt keyword and a parameter
    // its code and the document use.
    std::string parm = replaced(OverlayDocument("GBufferTargetA = vec4(sin(speed));"),
                                R"(:output vec4 GBufferTargetA\n)", R"(:output vec4 GBufferTargetA\n:parm float speed\n)");
    // Gives node 4 a slot "speed" with a default. The document then feeds a parameter that the
    // misspelt ":parm" line fails to declare, which produces the unknown-slot note.
    parm = replaced(parm, R"({"node": "Stub", "id": 4, )", R"({"node": "Stub", "id": 4, "slots": {"speed": {"default": 1}}, )");
    // The same overlay, this time with a correctly spelt ":param" keyword whose type name is
    // misspelt, so the metadata error concerns the type.
    std::string flaot = replaced(OverlayDocument("GBufferTargetA = vec4(speed);"), R"(:output vec4 GBufferTargetA\n)",
                                 R"(:output vec4 GBufferTargetA\n:param flaot speed\n)");
    // at and after feed PlaceOf; errors and warnings must match the totals in validate's summary
    // line.
    struct Case {
        const char* label;
        std::string document;
        // Empty only when the finding names no line; PlaceOf("") finds "" at 0 and yields "1:1".
        std::string at;  // where in the document the finding points (PlaceOf), or empty: it names no line
        // Where PlaceOf starts looking for at. For the duplicate id, searching after "name": "a"
        // skips the first node's "id": 30 and lands on the second node's.
        std::string after;
        // These counts cover the whole run, notes excluded, so they also check that no other
        // finding is raised.
        int errors, warnings;
        std::string finding;  // after "FILE:LINE:COLUMN: ", once
        // The line, with the file named demo.lumo, is its code's example in
        // the manual's page on messages.
        bool example = false;
    } cases[] = {
        {"two nodes with one id", twoIds, R"("id": 30)", R"("name": "a")", 1, 0,
         "error: node 30 \"b\" (Float): id 30 is also the id of node 30 \"a\" (Float) on line 10: every \"connect\" "
         "to 30 reaches this node, and the one on line 10 is dropped; give each node an id of its own "
         "[duplicate-id]", true},
        {"a clip before 0", replaced(clean, R"("Start time": {"default": 0})", R"("Start time": {"default": -4})"),
         R"("Start time")", "", 0, 1,
         "warning: node 10 \"intro\" (Clip): \"Start time\" is -4: the movie begins 4 beats into the clip, so its "
         "first 4 beats never show; start it at 0 or later [clip-start]", true},
        {"a clip the movie does not hold",
         with(R"({"node": "Clip", "id": 11, "slots": {"scene": {"connect": 9}, "Start time": {"default": 16}, )"
              R"("Clip Length": {"default": 4}, "Clear color buffer": {"default": 1}}})"),
         R"("node": "Clip", "id": 11)", "", 0, 1,
         "warning: node 11 (Clip): the movie (node 20) does not hold this clip in its \"clips\": it never plays; add "
         "11 to them [unreached-clip]", true},
        {"a camera's near plane at its far plane",
         with(R"({"node": "Camera", "id": 31, "slots": {"Near Z": {"default": 10}, "Far Z": {"default": 10}}})"),
         R"("Far Z")", "", 0, 1,
         "warning: node 31 (Camera): \"Near Z\" is 10 and \"Far Z\" is 10: the far plane must be beyond the near one, "
         "or nothing is drawn; make \"Far Z\" larger than \"Near Z\" [bad-camera]", true},
        {"a camera's near plane at 0", with(R"({"node": "Camera", "id": 31, "slots": {"Near Z": {"default": 0}}})"),
         R"("Near Z")", "", 0, 1,
         "warning: node 31 (Camera): \"Near Z\" is 0: the near plane must lie in front of the camera (above 0), or "
         "nothing is drawn; try 0.1 [bad-camera]"},
        {"a camera's field of view of 0",
         with(R"({"node": "Camera", "id": 31, "slots": {"Field of view": {"default": 0}}})"), R"("Field of view")", "",
         0, 1,
         "warning: node 31 (Camera): \"Field of view\" is 0: it must lie above 0 and below pi (radians), or nothing "
         "is drawn; 1.047 is 60 degrees [bad-camera]"},
        {"a field of view in degrees",
         with(R"({"node": "Camera", "id": 31, "slots": {"Field of view": {"default": 60}}})"), R"("Field of view")", "",
         0, 1, "warning: node 31 (Camera): \"Field of view\" is 60: it must lie above 0 and below pi"},
        {"a tempo of 0", replaced(clean, R"({"node": "Properties", "id": 21})",
                                  R"({"node": "Properties", "id": 21, "slots": {"BPM": {"default": 0}}})"),
         R"("BPM")", "", 0, 1,
         "warning: node 21 (Properties): \"BPM\" is 0: time would not pass at this tempo; the movie is played at the "
         "default 135 BPM; give the music's tempo, above 0 [no-tempo]", true},
        {"a negative tempo", replaced(clean, R"({"node": "Properties", "id": 21})",
                                      R"({"node": "Properties", "id": 21, "slots": {"BPM": {"default": -120}}})"),
         R"("BPM")", "", 0, 1, "warning: node 21 (Properties): \"BPM\" is -120: time would not pass"},
        {"a tempo beyond a float", replaced(clean, R"({"node": "Properties", "id": 21})",
                                            R"({"node": "Properties", "id": 21, "slots": {"BPM": {"default": 1e39}}})"),
         R"("BPM")", "", 0, 1, "warning: node 21 (Properties): \"BPM\" is inf: time would not pass"},
        {"no tempo", replaced(clean, R"(, "properties": {"connect": 21})", ""), R"("node": "Document")", "", 0, 1,
         "warning: node 1 (Document): no \"Properties\" node gives the tempo: the movie is played at the default 135 "
         "BPM; connect one to \"properties\" with the music's tempo in its \"BPM\" [no-tempo]"},
        {"a texture with more pixels than its size",
         with(R"({"node": "Texture", "id": 38, "width": 1, "height": 1, "type": "RGBA8", "base64": "AAAAAAAA"})"),
         R"("base64")", "", 1, 0,
         "error: node 38 (Texture): member \"base64\" holds 6 bytes, 4 needed for 1 x 1 RGBA8; the last 2 are not "
         "used: check \"width\", \"height\" and \"type\". [bad-texture]"},
        {"base64 with a character outside the alphabet",
         with(R"({"node": "Texture", "id": 38, "width": 2, "height": 1, "type": "RGBA8", "base64": "AAAA!AAAAAA="})"),
         "!", "", 1, 0,
         "error: node 38 (Texture): member \"base64\": character 5, '!', is not base64 (A-Z, a-z, 0-9, + and /, then "
         "= at the end): the data ends there, with 3 bytes of the 8 needed for 2 x 1 RGBA8. [bad-texture]"},
        {"a misspelt stub keyword", parm, R"("source")", R"("id": 4)", 1, 0,
         "error: node 4 (Stub): line 3 of its stub text: unknown metadata keyword ':parm'; did you mean \":param\"? "
         "The line is ignored, so \"speed\" is not declared. [stub-metadata]", true},
        {"the slot that keyword would have made", parm, R"("speed")", "", 1, 0,
         "note: node 4 (Stub): no slot \"speed\": the line of its stub text that would declare it has an error (see "
         "above) [unknown-slot]"},
        {"a misspelt stub type", flaot, R"("source")", R"("id": 4)", 1, 0,
         "error: node 4 (Stub): line 3 of its stub text: unknown type 'flaot'; did you mean \"float\"? It is taken "
         "as void. [stub-metadata]"},
    };
    // Each case checks one finding placed at its cause, the run's totals, and for some cases the
    // manual's example for the finding's code.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Write("once", c.document);
        LumoToolResult r = RunLumo("validate " + kStubs + path, LumoOutput::Both);
        // Warnings alone leave the status at 0; any error makes it 1.
        EXPECT_EQ(r.status, c.errors > 0 ? 1 : 0) << r.out;
        // PlaceOf is given after here, so a marker that appears earlier in the document can be
        // skipped past.
        const std::string expected = path + ":" + PlaceOf(c.document, c.at, c.after) + ": " + c.finding;
        const size_t at = r.out.find(expected);
        EXPECT_NE(at, std::string::npos) << "expected: " << expected << "\n" << r.out;
        EXPECT_EQ(r.out.find(expected, at + 1), std::string::npos) << r.out;
        // The summary line must show exactly these totals. Because validate is run per case, the
        // totals count only this document's findings.
        EXPECT_NE(r.out.find(", " + std::to_string(c.errors) + " errors, " + std::to_string(c.warnings) + " warnings"),
                  std::string::npos)
            << r.out;
        // Only the cases marked as the manual's example go on to check the diagnostic code table.
        if (c.example) {
            // The code tag is the last " [" group at the end of the finding.
            const size_t open = c.finding.rfind(" [");
            // Skips the two characters " [" and drops the final "]". For "... [clip-start]", size
            // - open is 13, and 13 - 3 leaves the 10 characters "clip-start".
            const std::string code = c.finding.substr(open + 2, c.finding.size() - open - 3);
            // The table lookup returns nullptr for an unknown code; the ASSERT then ends this
            // test, so the null row is never read.
            const DiagnosticCode* row = DiagnosticCodes::Find(code.c_str());
            ASSERT_NE(row, nullptr) << code;
            // Turns expected into the example's form: "demo.lumo" replaces the path, and the
            // trailing " [code]" (finding.size() - open characters) is cut off. The table's
            // example must equal that text exactly.
            EXPECT_EQ(std::string("demo.lumo") + expected.substr(path.size(), expected.size() - path.size() -
                                                                            (c.finding.size() - open)),
                      row->example);
        }
    }
    // The compiler's messages about the name the misspelt line did not
    // declare are notes under its error, a candidate list within its message.
    LumoToolResult r = RunLumo("validate --format json " + kStubs + Write("parm", parm));
    // The error's "file" must be the same path that Write returns for this name and text.
    EXPECT_NE(r.out.find("\"code\":\"stub-metadata\",\"file\":\"" + Write("parm", parm) + "\""),
              std::string::npos)
        << r.out;
    // In JSON, a finding inside a stub carries the stub's own name and the line of its text.
    EXPECT_NE(r.out.find("\"stub\":\"test/flat\",\"stubLine\":3,\"message\":\"unknown metadata keyword"),
              std::string::npos)
        << r.out;
    // Counts every "severity":"error" in the output by searching again just past each match.
    size_t errors = 0;
    for (size_t at = r.out.find("\"severity\":\"error\""); at != std::string::npos;
         at = r.out.find("\"severity\":\"error\"", at + 1))
        ++errors;
    // Exactly one error: the compiler's messages about "speed" must come out as notes, not as
    // further errors.
    EXPECT_EQ(errors, 1u) << r.out;
}

// The music beside a document is read: a file that is no MP3 is one error
// about the file, in an author's words; a movie that runs past its music
// is a warning with both lengths, at the clip that starts after it or at
// the movie.
TEST(LumoFindings, TheMusicIsChecked) {
    // A folder of its own, so that the document finds the music file beside it under the same base
    // name.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "findings-music";
    // Cleared first so that music or documents left from an earlier run cannot change what
    // validate finds.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string document = (folder / "demo.lumo").string();
    std::ofstream(document) << Production();
    // A text file under the music's name, so the music check has something to reject.
    std::ofstream(folder / "demo.mp3") << "This is not music.\n";
    // Validate is given the folder, and reports findings against the demo.mp3 inside it.
    LumoToolResult r = RunLumo("validate " + kStubs + folder.string(), LumoOutput::Both);
    // A music file that cannot be read counts as an error, hence status 1.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find((folder / "demo.mp3").string() + ": error: demo.mp3 is not an MP3 file (it holds text); the "
                         "production plays without sound [bad-music]"),
              std::string::npos)
        << r.out;
    // One error and nothing else: the unreadable music causes no further findings.
    EXPECT_NE(r.out.find("1 errors, 0 warnings"), std::string::npos) << r.out;

    // The sample's music lasts 72.2 s: beat 162 at 135 BPM.
    std::filesystem::copy_file(std::string(LUMO_SOURCE_DIR) + "/demo/demo.mp3", folder / "demo.mp3",
                               std::filesystem::copy_options::overwrite_existing);
    // With the real sample music in place, the unchanged production must be clean.
    r = RunLumo("validate " + kStubs + folder.string(), LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(", 0 errors, 0 warnings"), std::string::npos) << r.out;

    // Moves the first clip's start from beat 0 to 200, which is past the end of the music.
    std::string late = Production();
    // 28 is the length of the replaced literal. Beat 200 at 135 BPM is 200 * 60 / 135 = 88.9 s,
    // after the 72.2 s of music.
    late.replace(late.find(R"("Start time": {"default": 0})"), 28, R"("Start time": {"default": 200})");
    std::ofstream(document) << late;
    // This time the document's own path is passed, not the folder, and demo.mp3 beside it is still
    // checked.
    r = RunLumo("validate " + kStubs + document, LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(document + ":8:2: warning: node 10 \"intro\" (Clip): starts at beat 200 (88.9 s at 135 "
                         "BPM), after the end of the music " + (folder / "demo.mp3").string() +
                         " (72.2 s, beat 162): it plays in silence [past-music]"),
              std::string::npos)
        << r.out;
    // A warning alone leaves the status at 0 and counts once in the summary.
    EXPECT_NE(r.out.find(", 0 errors, 1 warnings"), std::string::npos) << r.out;

    // A clip 170 beats long makes the movie last 170 * 60 / 135 = 75.6 s. Against 72.2 s of music,
    // its last 3.4 s play in silence, and the warning is placed at the movie node.
    std::string longer = Production(R"("Clip Length": {"default": 170})");
    std::ofstream(document) << longer;
    r = RunLumo("validate " + kStubs + document, LumoOutput::Both);
    EXPECT_NE(r.out.find(document + ":9:2: warning: node 20 (Movie): the movie lasts 170 beats (75.6 s at 135 BPM) "
                         "and the music " + (folder / "demo.mp3").string() +
                         " 72.2 s (beat 162): its last 3.4 s play in silence [past-music]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", 0 errors, 1 warnings"), std::string::npos) << r.out;

    // The sample production with 8 s of music: eight clips start after it,
    // one cause. The earliest is the warning, the seven others notes.
    if (!TestMusic::WhyUnavailable().empty()) GTEST_SKIP() << TestMusic::WhyUnavailable();
    // 8 s at 135 BPM is 8 * 135 / 60 = 18 beats; the earliest clip starting after that is at beat
    // 48, which is 21.3 s.
    ASSERT_TRUE(TestMusic::Make(folder / "demo.mp3", 8.0));
    // The sample production replaces the test document, so the clip lines and node ids in the
    // expected text refer to it.
    std::filesystem::copy_file(std::string(LUMO_SOURCE_DIR) + "/demo/demo.lumo", document,
                               std::filesystem::copy_options::overwrite_existing);
    r = RunLumo("validate " + kStubs + document, LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(":85:4: warning: node 84 \"square\" (Clip): starts at beat 48 (21.3 s at 135 BPM), after "
                         "the end of the music " +
                         (folder / "demo.mp3").string() + " (8.0 s, beat 18): it plays in silence; so do 7 more "
                         "clips (notes below) [past-music]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(", 0 errors, 1 warnings"), std::string::npos) << r.out;
    // Counts the notes for the other clips that start after the music; the loop advances past each
    // match.
    size_t notes = 0;
    for (size_t at = r.out.find("also after the end of the music (see above) [past-music]"); at != std::string::npos;
         at = r.out.find("also after the end of the music (see above) [past-music]", at + 1))
        ++notes;
    // Eight clips start after the music: one warning for the earliest and one note for each of the
    // seven others.
    EXPECT_EQ(notes, 7u) << r.out;
}

// A library file that a document holds its own copy of is built too, where
// the copy stands: its error is told at the file's line, and a note says
// that the copy, which differs, is what plays.
TEST(LumoFindings, ALibraryFileBehindADocumentsCopyIsBuiltToo) {
    // A private copy of the engine's stub library, so adding a file to it leaves the source tree
    // unchanged.
    const std::filesystem::path library = std::filesystem::path(testing::TempDir()) / "findings-copy-library";
    // Removed first because std::filesystem::copy without overwrite_existing fails when a
    // destination file already exists.
    std::filesystem::remove_all(library);
    std::filesystem::copy(std::string(LUMO_SOURCE_DIR) + "/engine/main", library,
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(library / "mine");
    const std::filesystem::path file = library / "mine" / "flat.shader";
    const std::string head = ":name \"mine/flat\"\n:output vec4 GBufferTargetA\n\nSHADER\n{\n";
    std::ofstream(file) << head + "  GBufferTargetA = vec3(1.0);\n}\n";
    std::string document = OverlayDocument("GBufferTargetA = vec4(1.0);");
    // 9 is the length of "test/flat". The document's stub now carries the library file's name,
    // making it a copy of that file.
    document.replace(document.find("test/flat"), 9, "mine/flat");
    const std::string path = Write("copy", document);
    // The library folder is given to --stubs with a trailing "/".
    LumoToolResult r = RunLumo("validate --stubs " + library.string() + "/ " + path, LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    // The copy note is placed at node 4's "source", searched for after "id": 4 so that another
    // node's "source" is not taken.
    EXPECT_NE(r.out.find(path + ":" + PlaceOf(document, R"("source")", R"("id": 4)") +
                         ": note: node 4 (Stub): holds its own copy of library stub \"mine/flat\", which differs from " +
                         file.string() + ": the copy plays [stub-copy]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(file.string() + ":6: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", 1 errors, 0 warnings"), std::string::npos) << r.out;

    // The same text in both: nothing to say.
    std::ofstream(file) << head + "  GBufferTargetA = vec4(1.0);\n}\n";
    // Both texts are now equal, so the build succeeds and the copy note disappears.
    r = RunLumo("validate --stubs " + library.string() + "/ " + path, LumoOutput::Both);
    EXPECT_EQ(r.status, 0) << r.out;
    // Any mention of the stub-copy code would mean a note about identical texts.
    EXPECT_EQ(r.out.find("stub-copy"), std::string::npos) << r.out;
}

// The compiler's message lands on the stub's own line: a stub the document
// holds at its node, with the line of its text; a library stub at its file.
TEST(LumoFindings, CompilerMessagesAreAtTheStubsOwnLines) {
    // Line 6 of the fragment stub's text is the body.
    LumoToolResult r =
        RunLumo("validate " + kStubs + Write("stub", OverlayDocument("GBufferTargetA = vec4(undeclaredName);")),
                LumoOutput::Both);
    // An undeclared name in the stub's body fails the compile and makes the status 1.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: node 4 (Stub): line 6 of its stub text: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("undeclaredName"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[shader-compile]"), std::string::npos) << r.out;

    // A library whose Solid Material fragment stub has lost a semicolon.
    const std::filesystem::path library = std::filesystem::path(testing::TempDir()) / "findings-library";
    // Cleared so the recursive copy below does not fail on files left from an earlier run.
    std::filesystem::remove_all(library);
    std::filesystem::copy(std::string(LUMO_SOURCE_DIR) + "/engine/main", library,
                          std::filesystem::copy_options::recursive);
    // The Solid Material fragment stub, which the test changes.
    const std::filesystem::path fragment = library / "material" / "solid" / "solidPass-fragment.shader";
    std::string text = FileBytes(fragment);
    // 9 is the length of "SHADER\n{\n". The ASSERT stops the test if the stub no longer has that
    // layout.
    const size_t statement = text.find("SHADER\n{\n");
    ASSERT_NE(statement, std::string::npos);
    // line ends as the line number of "SHADER": one plus the newlines before it.
    int line = 1;
    for (size_t i = 0; i < statement; ++i) line += text[i] == '\n';
    text.insert(statement + 9, "  float broken = 1.0 +;\n");  // the line after "{"
    // std::ofstream truncates the file, so the whole edited text replaces the old stub.
    std::ofstream(fragment) << text;
    // Two materials: each builds its program from that stub, and the error
    // is said once.
    std::string document = Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                                      ",\n{\"node\": \"Solid Material\", \"id\": 15},\n"
                                      "{\"node\": \"Solid Material\", \"id\": 16, \"name\": \"spare\"}");
    // Connects material 15 to the production's Drawable next to its Mesh connection, so that
    // material is drawn.
    const std::string mesh = R"("Mesh": {"connect": 4})";
    document.replace(document.find(mesh), mesh.size(), std::string(mesh) + R"(, "Material": {"connect": 15})");
    // Adds node 16 to the graph's nodes, so the second material is in the document as well and
    // builds its program from the broken stub too.
    const std::string graph = R"("nodes": {"connect": [20]})";
    document.replace(document.find(graph), graph.size(), R"("nodes": {"connect": [20, 16]})");
    r = RunLumo("validate --stubs " + library.string() + "/ " + Write("library", document), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    // Library errors are placed at file:line with no column, so the expected prefix ends after the
    // line.
    const std::string error = fragment.string() + ":" + std::to_string(line + 2) + ": error: ";
    const size_t at = r.out.find(error);
    EXPECT_NE(at, std::string::npos) << r.out;
    // Two materials share the broken stub, yet the error must appear only once.
    EXPECT_EQ(r.out.find(error, at + 1), std::string::npos) << r.out;
    // The summary counts that shared error as a single error.
    EXPECT_NE(r.out.find(", 1 errors, "), std::string::npos) << r.out;
}

// What `lumo render` meets while it prepares and draws the movie (a program
// that does not compile) is placed as validate places it: at the node, with
// the line of the stub's text; a material's program at the material.
TEST(LumoFindings, RenderPlacesWhatItMeetsAtItsNodes) {
    // Render needs an output folder; one under the test temp directory is used.
    const std::filesystem::path frames = std::filesystem::path(testing::TempDir()) / "findings-render";
    std::filesystem::create_directories(frames);
    const std::string document = OverlayDocument("GBufferTargetA = vec4(undeclaredName);");
    const std::string path = Write("render", document);
    // The fragment stub is node 4's text.
    const std::string at = PlaceOf(document, R"("source")", R"("id": 4)");
    // Splits "LINE:COLUMN" into its two numbers for the JSON fields.
    const std::string line = at.substr(0, at.find(':'));
    const std::string column = at.substr(at.find(':') + 1);
    // Both output formats must give the same place for the same fault.
    for (const std::string format : {"text", "json"}) {
        SCOPED_TRACE(format);
        // A small frame at a single time keeps the render short; only the program's compilation
        // matters here.
        LumoToolResult r = RunLumo("render --format " + format + " " + kStubs + "--size 32x18 --at 0 --out " +
                                       frames.string() + " " + path,
                                   LumoOutput::Both);
        // The failed compile makes render exit with status 1 in both formats.
        EXPECT_EQ(r.status, 1) << r.out;
        if (format == "text") {
            EXPECT_NE(r.out.find(path + ":" + at + ": error: node 4 (Stub): line 6 of its stub text: "),
                      std::string::npos)
                << r.out;
        } else {
            // JSON gives the place as separate fields, and the node carries an empty name because
            // this stub has none.
            EXPECT_NE(r.out.find("\"code\":\"shader-compile\",\"file\":\"" + path + "\",\"line\":" + line +
                                 ",\"column\":" + column + ",\"node\":{\"id\":4,\"name\":\"\",\"class\":\"Stub\"}"),
                      std::string::npos)
                << r.out;
        }
    }
}

// In JSON format, the findings go to standard output as one array, without the text summary.
TEST(LumoFindings, JsonFormatIsOneArrayOnStandardOutput) {
    LumoToolResult r =
        RunLumo("validate --format json " + kStubs + Write("json", Production(R"("Clip Lenght": {"default": 16})")));
    EXPECT_EQ(r.status, 1) << r.out;
    ASSERT_FALSE(r.out.empty());
    // The output opens with '[', so no text comes before the array.
    EXPECT_EQ(r.out.front(), '[') << r.out;
    EXPECT_NE(r.out.find("\"severity\":\"error\",\"code\":\"unknown-slot\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"line\":8,\"column\":110,\"node\":{\"id\":10,\"name\":\"intro\",\"class\":"
                         "\"Clip\"},\"slot\":\"Clip Lenght\""),
              std::string::npos)
        << r.out;
    // "nodes, " is part of the text summary line; finding it would mean text output mixed into the
    // JSON.
    EXPECT_EQ(r.out.find("nodes, "), std::string::npos) << "no summary line among the JSON\n" << r.out;

    r = RunLumo("validate --format json " + kStubs + Write("json-clean", Production()));
    EXPECT_EQ(r.status, 0) << r.out;
    // A clean document prints exactly an empty array and a newline.
    EXPECT_EQ(r.out, "[]\n");
    // An unknown format is a usage error with status 64, the same status as the command-line
    // test's usage errors.
    EXPECT_EQ(RunLumo("validate --format xml " + Write("json-clean", Production())).status, 64);
}

// Without a stub library there is one error naming where it was looked for;
// what fails for want of it is one note.
TEST(LumoFindings, AMissingStubFolderIsOneError) {
    // A Solid Material node, which needs stubs from the library.
    std::string document = Production(R"("Clip Length": {"default": 16})", "Floats To Vec3",
                                      ",\n{\"node\": \"Solid Material\", \"id\": 15}");
    const std::string mesh = R"("Mesh": {"connect": 4})";
    // Connects the material to the Drawable so that it is used.
    document.replace(document.find(mesh), mesh.size(), std::string(mesh) + R"(, "Material": {"connect": 15})");
    // --stubs is pointed at a folder that does not exist under the temp directory.
    LumoToolResult r = RunLumo("validate --stubs " + testing::TempDir() + "no-such-folder " +
                               Write("no-stubs", document), LumoOutput::Both);
    EXPECT_EQ(r.status, 1) << r.out;
    // The missing folder itself is reported as a note that names the --stubs value.
    EXPECT_NE(r.out.find("lumo: note: no stub folder: --stubs "), std::string::npos) << r.out;
    // The single error says that the document needs the library.
    EXPECT_NE(r.out.find("lumo: error: the document needs the stub library"), std::string::npos) << r.out;
    // One error in total: the missing stubs do not add a further error for each part that uses
    // them.
    EXPECT_NE(r.out.find(", 1 errors, 0 warnings"), std::string::npos) << r.out;
    // "has no name" would be the empty stub's metadata error, which must not appear as a
    // follow-on.
    EXPECT_EQ(r.out.find("has no name"), std::string::npos) << r.out;

    // A document that needs no stub is checked as ever, its own mistakes shown.
    r = RunLumo("validate --stubs " + testing::TempDir() + "no-such-folder " +
                    Write("no-stubs-needed", Production(R"("Clip Lenght": {"default": 16})")),
                LumoOutput::Both);
    // Without the library, the document's own mistake still gives status 1.
    EXPECT_EQ(r.status, 1) << r.out;
    // The misspelt slot is still reported even though the stub folder is missing.
    EXPECT_NE(r.out.find("no slot \"Clip Lenght\""), std::string::npos) << r.out;
    // This document needs no stub, so the library error must not appear.
    EXPECT_EQ(r.out.find("the document needs the stub library"), std::string::npos) << r.out;
}

}  // namespace
