#include "shaders/StubLibrary.h"

#include <stdexcept>
#include <vector>

#include "core/Diagnostic.h"
#include "core/Logger.h"
#include "core/System.h"
#include "shaders/StubNode.h"

StubLibrary* TheStubLibrary = nullptr;

StubLibrary::~StubLibrary() {
    for (auto& [name, stub] : stubs) stub->DetachFromAll();
    stubs.clear();
}

void StubLibrary::Register(const std::string& name, const std::string& text) {
    std::shared_ptr<StubNode>& stub = stubs[name];
    if (!stub) stub = std::make_shared<StubNode>();
    // The "Source" default announces only a text that differs.
    stub->SetText(text);
}

void StubLibrary::Register(const std::string& name, const std::string& text, const std::string& file) {
    const DiagnosticContext inFile([&](Diagnostic& finding) {
        if (finding.hasNode || !finding.file.empty()) return;
        PlaceInStubFile(finding, file);
        finding.stub = name;
    });
    Register(name, text);
}

std::shared_ptr<StubNode> StubLibrary::Find(const std::string& name) const { return stubs.at(name); }

bool StubLibrary::ReportMissing(const std::string& name) { return reportedMissing.insert(name).second; }

namespace {

constexpr const char kStubExtension[] = ".shader";
constexpr size_t kStubExtensionLength = sizeof(kStubExtension) - 1;

bool EndsWith(const std::string& text, const char* tail, size_t length) {
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

// `folder` lies below `root` (or is it); names are taken relative to `root`.
void LoadStubsBelow(const std::string& root, const std::string& folder) {
    std::vector<std::string> entries;
    if (!System::ReadFilesInFolder(folder, "*", entries)) return;  // logged by the listing
    for (const std::string& entry : entries) {
        if (entry.empty() || entry.back() == '.') continue;  // ".", ".." and names ending in "."
        if (EndsWith(entry, kStubExtension, kStubExtensionLength)) {
            const std::string name =
                entry.substr(root.size(), entry.size() - root.size() - kStubExtensionLength);
            std::optional<std::string> text = System::ReadFile(entry);
            if (!text) continue;  // logged by ReadFile; the stub is left out
            TheStubLibrary->Register(name, *text, entry);
        } else {
            // Anything else is taken for a folder; a file lists as unreadable.
            LoadStubsBelow(root, entry + "/");
        }
    }
}

}  // namespace

void LoadStubFolder(const std::string& folder) {
    if (TheStubLibrary == nullptr) {
        LOG_ERROR("LoadStubFolder", "The engine is not started: no stub library to load %s into.", folder.c_str());
        return;
    }
    std::string root = folder;
    if (root.empty() || root.back() != '/') root += '/';
    LoadStubsBelow(root, root);
}
