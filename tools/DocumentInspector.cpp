/*
 * Loads a document file as the player does and keeps three things from it: the document, the load
 * report with its counts, and every node upstream of the document, dependencies first, plus the
 * places the loader recorded for them. The inspecting methods walk the node list that a successful
 * Load fills: they build passes and report why any cannot draw, compare stub copies with the stub
 * library, make textures and meshes, and look up value nodes by name. Findings about nodes get
 * their id, name, class and line through Complete, or through a context from PlaceFindings.
 * CheckLibraryCopies leaves the library's text in the stub nodes it touches, so it comes after any
 * other use of those nodes.
 */
#include "tools/DocumentInspector.h"

#include <algorithm>
#include <filesystem>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <typeinfo>

#include "core/DiagnosticCodes.h"
#include "core/EngineEvents.h"
#include "core/Logger.h"
#include "core/System.h"
#include "core/Utf8.h"
#include "frame/BuiltinPasses.h"
#include "graph/NodeRegistry.h"
#include "graph/Slot.h"
#include "graph/ValueNode.h"
#include "nodes/animation/TimeNodes.h"
#include "nodes/scene/Material.h"
#include "nodes/scene/MeshNode.h"
#include "nodes/scene/TextureNode.h"
#include "shaders/Pass.h"
#include "shaders/StubNode.h"
#include "shaders/StubLibrary.h"
#include "platform/MusicFile.h"
#include "timeline/MovieNode.h"
#include "timeline/MusicFit.h"
#include "tools/FindingConsole.h"

namespace {

// The loader reads what it is given byte for byte (stored files may rely on
// it); the first byte that is not UTF-8 is told, where it is.
void ReportNotUtf8(std::string_view text) {
    // FirstInvalidUtf8 gives npos when every byte is valid, and then nothing is reported.
    const size_t at = FirstInvalidUtf8(text);
    if (at == std::string_view::npos) return;
    Diagnostic finding = MakeFinding(DiagnosticCodes::kNotUtf8);
    const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t from = lineStart == std::string_view::npos || at == 0 ? 0 : lineStart + 1;
    finding.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(from), '\n'));
    // Columns count characters, as the loader's do.
    finding.column = 1;
    // Bytes of the form 10xxxxxx continue a character and are not counted. A two-byte "é" before
    // the bad byte therefore moves it to column 2, not 3.
    for (size_t i = from; i < at; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++finding.column;
    // "0x" plus two hex digits and the terminating NUL take five of the eight bytes.
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
    finding.message = std::string("byte ") + byte +
                      " is not UTF-8: the document is read as it is, but other tools may refuse it; save it as UTF-8";
    Diagnostics::Get().Report(finding, LOG_TAG("DocumentInspector::Load"));
}

}  // namespace

LoadOutcome DocumentInspector::Load(const std::string& path) {
    std::optional<std::string> text = System::ReadFile(path);
    if (!text) return LoadOutcome::Unreadable;
    ReportNotUtf8(text->c_str());
    // The loader records where each node stands only when asked. Those places move into `places`,
    // and the report's copy is emptied.
    report.keepPlaces = true;
    document = LoadDocument(text->c_str(), &report);
    places = FindingPlaces(report.places);
    report.places = {};
    // A file that does not parse counts as unreadable, like one that cannot be read. A parsed file
    // without a Document node gets its own finding and outcome.
    if (!report.parsed) return LoadOutcome::Unreadable;
    if (!document) {
        Diagnostic finding;
        finding.code = DiagnosticCodes::kNoDocument;
        finding.message = "no \"Document\" node: the player has nothing to play";
        Diagnostics::Get().Report(finding, LOG_TAG("DocumentInspector::Load"),
                                  path + " has no \"Document\" node: the player has nothing to play.");
        return LoadOutcome::NoDocument;
    }
    // Clearing first keeps a second successful Load from appending its nodes to the first
    // document's.
    nodes.clear();
    document->CollectUpstream(nodes, true);
    return LoadOutcome::Loaded;
}

DocumentStats DocumentInspector::Stats() const { return DocumentStats{report.created, report.connected}; }

std::vector<std::shared_ptr<Pass>> DocumentInspector::Passes() const {
    std::vector<std::shared_ptr<Pass>> passes;
    for (const NodePtr& node : nodes) {
        // A SolidMaterial's own pass is not among the nodes, so it is added in the material's
        // place in document order.
        if (auto pass = std::dynamic_pointer_cast<Pass>(node)) passes.push_back(pass);
        if (auto* material = dynamic_cast<SolidMaterial*>(node.get())) passes.push_back(material->GetSolidPass());
    }
    return passes;
}

int DocumentInspector::ReportPasses(bool compile, bool builtin) const {
    std::vector<std::shared_ptr<Pass>> passes = Passes();
    // The six built-in passes follow the document's passes; any that does not exist is skipped.
    if (builtin && TheBuiltinPasses) {
        for (const auto& pass : {TheBuiltinPasses->shadowPass, TheBuiltinPasses->blurHorizontalFirstPass,
                                 TheBuiltinPasses->blurHorizontalPass, TheBuiltinPasses->blurVerticalPass,
                                 TheBuiltinPasses->blendPass, TheBuiltinPasses->depthOfFieldPass})
            if (pass) passes.push_back(pass);
    }
    int failing = 0;
    for (const std::shared_ptr<Pass>& pass : passes) {
        // A pass whose texts are generated compiles when evaluated (with a
        // context); one that cannot draw says why when evaluated, once.
        if (compile || pass->GetState() != PassState::Generated) pass->Evaluate();
        pass->ReportBuild();
        const PassState state = pass->GetState();
        // Generated counts as drawable alongside Ready, so that without a context an uncompiled
        // but complete pass is not counted as failing.
        if (state != PassState::Generated && state != PassState::Ready) ++failing;
    }
    return failing;
}

void DocumentInspector::CheckLibraryCopies(bool compile) const {
    if (TheStubLibrary == nullptr) return;
    // The passes are gathered once; for each differing copy, its users are picked from this list.
    const std::vector<std::shared_ptr<Pass>> passes = Passes();
    for (const NodePtr& node : nodes) {
        const auto stub = std::dynamic_pointer_cast<StubNode>(node);
        // Only stubs with metadata whose name the library holds are compared.
        if (!stub || !stub->GetMetadata() || !TheStubLibrary->Contains(stub->GetMetadata()->name)) continue;
        const std::string name = stub->GetMetadata()->name;
        const std::shared_ptr<StubNode> file = TheStubLibrary->Find(name);
        const std::string copy = stub->GetText();
        // An identical copy, or a library name without a stub to compare, gives no note.
        if (!file || file->GetText() == copy) continue;
        const std::string path = TheStubLibrary->Folder() + name + ".shader";
        Diagnostic note = MakeFinding(Severity::kNote, DiagnosticCodes::kStubCopy);
        note.subject = stub.get();
        note.stub = name;
        note.message = "holds its own copy of library stub \"" + name + "\", which differs from " + path +
                       ": the copy plays";
        Diagnostics::Get().Deliver(note);
        // The passes that use the copy.
        std::vector<std::shared_ptr<Pass>> users;
        for (const std::shared_ptr<Pass>& pass : passes) {
            // The pass uses the copy when this very stub node is among the nodes upstream of it.
            std::vector<NodePtr> upstream;
            pass->CollectUpstream(upstream, false);
            if (std::find(upstream.begin(), upstream.end(), node) != upstream.end()) users.push_back(pass);
        }
        {
            // What is found in the file's text is at the file's lines.
            const DiagnosticContext inFile([&stub, &name](Diagnostic& finding) {
                // While the context lives, findings about this stub node, or about a stub of this
                // name with no node, lose their subject and carry the stub's name, so they are
                // placed in the library file rather than in the document. The lambda holds `stub`
                // and `name` by reference; the context ends with this block, before either does.
                if (finding.subject != stub.get() && !(finding.stub == name && !finding.hasNode)) return;
                finding.subject = nullptr;
                finding.stub = name;
            });
            // The file's text replaces the copy and is not put back, so the document's own text
            // for this stub is gone after this call.
            stub->SetText(file->GetText());
            stub->Evaluate();
            for (const std::shared_ptr<Pass>& pass : users) {
                // Passes are rebuilt under the same rule as in ReportPasses, with the replaced
                // text.
                if (compile || pass->GetState() != PassState::Generated) pass->Evaluate();
                pass->ReportBuild();
            }
        }
    }
}

// The places come from the loader's report at Load.
void DocumentInspector::Complete(Diagnostic& finding) const {
    places.Complete(finding);
}

bool DocumentInspector::CheckMusic(const std::string& music, const char* consequence) const {
    const Platform::MusicFileInfo info = Platform::ReadMusicFile(music);
    // A missing file returns true with no finding, since each caller reports it in its own words.
    if (info.missing) return true;
    if (!info.playable) {
        // The message names the file by its last path component only.
        const std::string name = std::filesystem::path(music).filename().string();
        RaiseFinding(MakeFinding(Severity::kError, DiagnosticCodes::kBadMusic, music),
                     LOG_TAG("DocumentInspector::CheckMusic"), "%s %s; %s", name.c_str(), info.problem.c_str(),
                     consequence);
        return false;
    }
    // Without a document, or when its movie slot does not hold a MovieNode, there is nothing to
    // fit to the music.
    const auto movie = document ? std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode()) : nullptr;
    if (!movie) return true;
    // A tempo that is not above 0 falls back to the default BPM; ReportMusicFit would otherwise
    // say nothing at all.
    const float tempo = DocumentTempo(*document);
    // The context lives through ReportMusicFit, so its findings about clips and the movie are
    // completed with their places.
    const DiagnosticContext placing = PlaceFindings();
    ReportMusicFit(*movie, tempo > 0.0f ? tempo : PropertiesNode::kDefaultBpm, info.seconds, music);
    return true;
}

ResourceCounts DocumentInspector::MakeResources() const {
    ResourceCounts counts;
    for (const NodePtr& node : nodes) {
        // Only textures and meshes are evaluated; every other node is skipped. A state other than
        // these three is not counted.
        ResourceState state;
        if (auto* texture = dynamic_cast<TextureNode*>(node.get())) {
            texture->Evaluate();
            state = texture->GetState();
        } else if (auto* mesh = dynamic_cast<MeshNode*>(node.get())) {
            mesh->Evaluate();
            state = mesh->GetState();
        } else {
            continue;
        }
        if (state == ResourceState::Ready) ++counts.ready;
        if (state == ResourceState::Waiting) ++counts.waiting;
        if (state == ResourceState::Failed) ++counts.failed;
    }
    return counts;
}

NodePtr DocumentInspector::FindValueNode(const std::string& name) const {
    // `named` tells the two errors apart: a name that exists but never resolves to a float or
    // vector value, and a name that is not there.
    bool named = false;
    for (const NodePtr& node : nodes) {
        if (node->GetName() != name) continue;
        named = true;
        // With duplicate names, the first node in dependency order whose resolved node holds a
        // float or vector value is returned.
        NodePtr resolved = node->Resolve();
        if (!resolved) continue;
        ValueType type = resolved->GetValueType();
        if (type == kFloat || type == kVec2 || type == kVec3 || type == kVec4) return resolved;
    }
    if (named) {
        TOOL_ERROR("DocumentInspector::FindValueNode", DiagnosticCodes::kNoSuchName,
                   "Node \"%s\" is not a float or vector value node.", name.c_str());
    } else {
        TOOL_ERROR("DocumentInspector::FindValueNode", DiagnosticCodes::kNoSuchName,
                   "No node named \"%s\" in the document.", name.c_str());
    }
    return nullptr;
}

void DocumentInspector::ValueAt(const NodePtr& node, float time, std::vector<float>& components) {
    // Firing the frame time moves every time source. Scene time nodes are then set directly, but
    // only where the exact type is SceneTimeNode; a subclass would be left as it is.
    FrameTimeEvent().Fire(time);
    std::vector<NodePtr> upstream;
    node->CollectUpstream(upstream, true);
    for (const NodePtr& candidate : upstream) {
        const Node& upstreamNode = *candidate;
        if (typeid(upstreamNode) == typeid(SceneTimeNode)) {
            static_cast<SceneTimeNode&>(*candidate).SetValue(time);
        }
    }
    // The value is read as consecutive floats, as many as FloatCount gives for the node's value
    // type.
    const float* value = static_cast<const float*>(node->GetValue());
    int count = FloatCount(node->GetValueType());
    components.assign(value, value + count);
}
