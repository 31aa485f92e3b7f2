// `lumo shaders`: shows an author what the engine makes of the passes of a
// document. On a headless OpenGL context it brings the engine up, loads the
// stub library, loads the document, and prints for every "Pass" (and, on
// request, for the six built-in passes) the generated vertex and fragment
// texts with line numbers, then whether they compiled and linked, with the
// builder's and the compiler's messages when they did not.
#pragma once

#include <string>

class JsonWriter;

struct ShaderReportOptions {
    std::string path;        // the document
    bool builtin = false;    // also the built-in passes
    std::string stubFolder;  // --stubs: comes before engine/main/ beside the document, here, installed
};

// Exit status: 0 every pass built, 1 a pass failed (or had no stubs), 2 the
// document cannot be read or parsed, 3 no stub folder or no OpenGL 4.3 context.
// With `json`, the report is members of that object instead: "passes" (an
// object for each: pass, vertexStub, fragmentStub, vertexShader,
// fragmentShader, built, messages) and "failed".
int ReportShaders(const ShaderReportOptions& options, JsonWriter* json = nullptr);
