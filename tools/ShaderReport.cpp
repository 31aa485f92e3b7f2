/*
 * Builds and reports every shader program a document would draw with. ReportShaders brings up the
 * HeadlessEngine and gives up before loading when there is no context or stub folder. Report loads
 * the document, walks its nodes in the inspector's order and hands each Solid Material's pass and
 * each Pass to ReportPass. With --builtin the engine's six built-in passes follow. ReportPass
 * rebuilds and compiles a pass and either prints numbered text or writes one JSON object. The
 * count of failed builds decides the exit status.
 */
#include "tools/ShaderReport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "startup/EngineStartup.h"
#include "core/Diagnostic.h"
#include "core/Logger.h"
#include "nodes/scene/Material.h"
#include "tools/ExitStatus.h"
#include "tools/HeadlessEngine.h"
#include "frame/BuiltinPasses.h"
#include "render/OpenGLAPI.h"
#include "shaders/Pass.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "core/JsonWriter.h"
#include "tools/DocumentInspector.h"

namespace {

// A pass that fails to build exits with the same status as a document with errors.
constexpr int kExitFailed = kExitErrors;

void PrintNumbered(const std::string& text) {
    int line = 1;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::printf("%4d  %.*s\n", line++, static_cast<int>(end - start), text.c_str() + start);
        start = end + 1;
    }
}

// "(none)" when the slot leads to no StubNode; a stub without metadata gets the second
// placeholder.
std::string StubName(const Slot& slot) {
    auto stub = std::dynamic_pointer_cast<StubNode>(slot.GetNode());
    if (!stub) return "(none)";
    return stub->GetMetadata() ? stub->GetMetadata()->name : "(stub without a valid name)";
}

// Rebuilds and compiles one pass and prints it (as an object of `json`'s
// array when there is one); true when it is ready to draw.
bool ReportPass(const std::string& label, Pass& pass, JsonWriter* json) {
    // The state is read only after Evaluate, so "built" reflects this rebuild and not an earlier
    // one.
    pass.BuildShaderSource();
    pass.Evaluate();
    const bool built = pass.GetState() == PassState::Ready;
    if (json != nullptr) {
        const std::shared_ptr<ShaderSource>& source = pass.GetSource();
        json->BeginObject().Key("pass").String(label);
        json->Key("vertexStub").String(StubName(pass.vertexShader));
        json->Key("fragmentStub").String(StubName(pass.fragmentShader));
        json->Key("vertexShader");
        // Null when there is no source, so each object always holds both shader keys.
        source ? json->String(source->vertexSource) : json->Null();
        json->Key("fragmentShader");
        source ? json->String(source->fragmentSource) : json->Null();
        json->Key("built").Bool(built).Key("messages").BeginArray();
        for (const BuildMessage& message : pass.GetBuildMessages()) json->String(message.text);
        json->EndArray().EndObject();
        // The JSON path returns here, so nothing is printed to standard output beside the JSON.
        return built;
    }

    std::printf("=== %s: vertex stub %s, fragment stub %s\n", label.c_str(), StubName(pass.vertexShader).c_str(),
                StubName(pass.fragmentShader).c_str());
    if (const std::shared_ptr<ShaderSource>& source = pass.GetSource()) {
        std::printf("--- vertex shader\n");
        PrintNumbered(source->vertexSource);
        std::printf("--- fragment shader\n");
        PrintNumbered(source->fragmentSource);
    } else {
        std::printf("--- no shader source\n");
    }
    std::printf("--- %s: %s\n", label.c_str(), built ? "compiled and linked" : "FAILED");
    for (const BuildMessage& message : pass.GetBuildMessages()) std::printf("%s\n", message.text.c_str());
    std::printf("\n");
    return built;
}

int Report(const ShaderReportOptions& options, JsonWriter* json) {
    DocumentInspector inspector;
    // Only an unreadable file stops the report; any other outcome goes on with the nodes the
    // inspector holds.
    if (inspector.Load(options.path) == LoadOutcome::Unreadable) return kExitUnreadable;
    // The findings of the builds are placed at the document's nodes and the
    // library's files.
    const DiagnosticContext placing = inspector.PlaceFindings();

    int passes = 0;
    int failed = 0;
    if (json != nullptr) json->Key("passes").BeginArray();
    for (const NodePtr& node : inspector.Nodes()) {
        auto* pass = dynamic_cast<Pass*>(node.get());
        // Materials are tested first and `continue`, so a node reaches ReportPass at most once in
        // this loop.
        if (auto* material = dynamic_cast<SolidMaterial*>(node.get())) {
            // A material's own program, from the library's stubs.
            ++passes;
            if (!ReportPass("Solid Material \"" + node->GetName() + "\"", *material->GetSolidPass(), json)) ++failed;
            continue;
        }
        if (!pass) continue;
        ++passes;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict)
        // on a concatenation of temporaries here.
        std::string label = "Pass \"";
        // An unnamed pass is labelled by the running count, materials included. A material
        // followed by an unnamed pass gives Pass "#2".
        if (node->GetName().empty()) {
            label += '#';
            label += std::to_string(passes);
        } else {
            label += node->GetName();
        }
        label += '"';
        if (!ReportPass(label, *pass, json)) ++failed;
    }
    if (options.builtin) {
        // Without built-in passes, --builtin adds nothing and says nothing.
        if (TheBuiltinPasses != nullptr) {
            const std::pair<const char*, Pass*> builtins[] = {
                {"shadowPass", TheBuiltinPasses->shadowPass.get()},
                {"blurHorizontalFirstPass", TheBuiltinPasses->blurHorizontalFirstPass.get()},
                {"blurHorizontalPass", TheBuiltinPasses->blurHorizontalPass.get()},
                {"blurVerticalPass", TheBuiltinPasses->blurVerticalPass.get()},
                {"blendPass", TheBuiltinPasses->blendPass.get()},
                {"depthOfFieldPass", TheBuiltinPasses->depthOfFieldPass.get()},
            };
            for (const auto& [name, pass] : builtins) {
                ++passes;
                if (!ReportPass(std::string("built-in ") + name, *pass, json)) ++failed;
            }
        }
    }
    if (json != nullptr) {
        // The passes count is not written, since the array's length gives it.
        json->EndArray().Key("failed").Int(failed);
    } else {
        std::printf("%d passes, %d failed\n", passes, failed);
    }
    return failed > 0 ? kExitFailed : kExitOk;
}

}  // namespace

int ReportShaders(const ShaderReportOptions& options, JsonWriter* json) {
    HeadlessEngine engine(options.stubFolder, options.path);
    // Both a context and a stub folder are needed; without either, the document is never loaded.
    if (!engine.HasContext() || engine.StubFolder().empty()) return kExitNoEngine;
    // The document goes before the engine: its nodes free their programs
    // through the OpenGL layer.
    return Report(options, json);
}
