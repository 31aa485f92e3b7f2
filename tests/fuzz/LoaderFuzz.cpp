// The document loader on arbitrary bytes: a document or logged errors,
// never a crash. No OpenGL context and no stub library, as `lumo validate`
// loads without one.
#include <string>

#include "loader/JSONDeserializer.h"
#include "startup/EngineStartup.h"
#include "tests/fuzz/FuzzTarget.h"

LUMO_FUZZ_TARGET(loader) {
    RegisterNodeClasses();
    // The loader reads zero-terminated text: a zero byte ends the document.
    const std::string text(reinterpret_cast<const char*>(data), size);
    LoadReport report;
    std::shared_ptr<Document> document = LoadDocument(text.c_str(), &report);
    if (document && !report.parsed) __builtin_trap();  // a document from text that did not parse
    return 0;
}
