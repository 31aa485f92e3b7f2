// The tests' main: registers every node class, as the engine start-up does,
// and the test classes, then runs the tests on a thread with the engine's
// large stack, as the player and the lumo tool run (core/LargeStack.h). The
// program ends on that thread, where the OpenGL context is current for the
// engine's shut-down at exit.
#include <gtest/gtest.h>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/LargeStack.h"
#include "startup/EngineStartup.h"
#include "tests/graph/TestNodes.h"

namespace {

// A finding's severity is its code's, as the codes table says (and the
// manual prints), or a note when it follows from another finding (its
// cause): a test in which one is raised at another fails.
void HoldToItsCode(const Diagnostic& finding) {
    const DiagnosticCode* row = DiagnosticCodes::Find(finding.code);
    if (row == nullptr) {
        ADD_FAILURE() << "a finding of a code the table lacks: \"" << finding.code << "\": " << finding.message;
    } else if (row->severity != finding.severity && !(finding.severity == Severity::kNote && finding.cause)) {
        ADD_FAILURE() << "a finding of " << finding.code << " raised at severity " << static_cast<int>(finding.severity)
                      << ", its code's row says " << static_cast<int>(row->severity) << ": " << finding.message;
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Diagnostics::Get().AddListener(Delegate::ForFunction(&HoldToItsCode));
    RegisterNodeClasses();
    graph_test::RegisterTestNodes();
    ExitOnLargeStack([] { return RUN_ALL_TESTS(); });
}
