/*
 * Holds the shader stub library: a map from stub name to a shared StubNode, filled by walking a
 * folder tree for ".shader" files. LoadStubFolder stores the folder on TheStubLibrary first, then
 * recurses through it, passing each file's text to Register. Register makes or reuses the named
 * node and sets its text inside a DiagnosticContext, so findings raised by the analysis are placed
 * in that stub's file by PlaceInFile. Reports of a missing stub are kept to one per name through
 * the reportedMissing set.
 */
#include "shaders/StubLibrary.h"

#include <stdexcept>
#include <vector>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "core/System.h"
#include "shaders/StubNode.h"

StubLibrary* TheStubLibrary = nullptr;

StubLibrary::~StubLibrary() {
    // Each node is detached before the map lets go of it, because other holders of the shared
    // pointer may keep the node alive after the library is gone.
    for (auto& [name, stub] : stubs) stub->DetachFromAll();
    stubs.clear();
}

void StubLibrary::Register(const std::string& name, const std::string& text) {
    // operator[] inserts an empty pointer for a new name, so a node is created only on first
    // registration; later registrations reuse it, and every holder keeps seeing the same node.
    std::shared_ptr<StubNode>& stub = stubs[name];
    if (!stub) stub = std::make_shared<StubNode>();
    // What the analysis of the text finds is in the stub's file.
    const DiagnosticContext inFile([this, &name](Diagnostic& finding) {
        // Only findings with no node and no file yet are filled in; the stub name defaults to the
        // registered name so that PlaceInFile can find the file.
        if (finding.hasNode || !finding.file.empty()) return;
        if (finding.stub.empty()) finding.stub = name;
        PlaceInFile(finding);
    });
    // The "Source" default announces only a text that differs.
    stub->SetText(text);
}

void StubLibrary::PlaceInFile(Diagnostic& finding) const {
    // Returns unchanged when the finding is already placed, names no stub, no folder was loaded,
    // or the stub is not in the library. Example: folder "engine/main/" and stub "uber" give file
    // "engine/main/uber.shader", with the stub line moved to the file line.
    if (finding.hasNode || !finding.file.empty() || finding.stub.empty() || folder.empty() || !Contains(finding.stub))
        return;
    finding.file = folder + finding.stub + ".shader";
    finding.line = finding.stubLine;
    finding.stubLine = 0;
}

std::shared_ptr<StubNode> StubLibrary::Find(const std::string& name) const { return stubs.at(name); }

// The set's insert reports true only when the name was not there yet.
bool StubLibrary::ReportMissing(const std::string& name) { return reportedMissing.insert(name).second; }

void StubLibrary::ReportMissingStub(const std::string& name, Severity severity, const char* tag,
                                    const std::string& text) {
    if (!ReportMissing(name)) return;
    Diagnostic finding = MakeFinding(severity, DiagnosticCodes::kMissingStub);
    finding.stub = name;
    finding.cause = MissingLibraryCause();
    finding.message = text;
    Diagnostics::Get().Report(finding, tag);
}

const char* StubLibrary::MissingLibraryCause() const {
    // The cause is given only while the map is empty; once any stub is registered, a missing stub
    // has no shared cause.
    return stubs.empty() ? DiagnosticCodes::kNoStubFolder : nullptr;
}

namespace {

constexpr const char kStubExtension[] = ".shader";
// sizeof counts the terminating zero, so the length is 7, not 8.
constexpr size_t kStubExtensionLength = sizeof(kStubExtension) - 1;

bool EndsWith(const std::string& text, const char* tail, size_t length) {
    // The size test comes first, so that text.size() - length cannot wrap around for a short name.
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// `folder` lies below `root` (or is it); names are taken relative to `root`.
void LoadStubsBelow(const std::string& root, const std::string& folder) {
    std::vector<std::string> entries;
    if (!System::ReadFilesInFolder(folder, "*", entries)) return;  // logged by the listing
    for (const std::string& entry : entries) {
        if (entry.empty() || entry.back() == '.') continue;  // ".", ".." and names ending in "."
        if (EndsWith(entry, kStubExtension, kStubExtensionLength)) {
            // Cuts off the root prefix and the 7-character extension: with root "engine/main/",
            // the entry "engine/main/uber.shader" gives the name "uber".
            const std::string name =
                entry.substr(root.size(), entry.size() - root.size() - kStubExtensionLength);
            std::optional<std::string> text = System::ReadFile(entry);
            if (!text) continue;  // logged by ReadFile; the stub is left out
            TheStubLibrary->Register(name, *text);
        } else {
            // Anything else is taken for a folder; a file lists as unreadable.
            LoadStubsBelow(root, entry + "/");
        }
    }
}

}  // namespace

void LoadStubFolder(const std::string& folder) {
    if (TheStubLibrary == nullptr) {
        REPORT_ERROR("LoadStubFolder", DiagnosticCodes::kInternal,
                     "The engine is not started: no stub library to load %s into.", folder.c_str());
        return;
    }
    std::string root = folder;
    // A trailing "/" is needed so that root + name and the substr offsets line up; an empty folder
    // becomes "/".
    if (root.empty() || root.back() != '/') root += '/';
    // Set before the walk because Register's context calls PlaceInFile, which places nothing while
    // the folder is empty.
    TheStubLibrary->folder = root;
    LoadStubsBelow(root, root);
}
