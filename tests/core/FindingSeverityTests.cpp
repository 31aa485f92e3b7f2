// A finding's severity is its code's row: made from its code it takes the
// row's, and the tests' listener (tests/support/TestMain.cpp) fails a test
// in which one is raised at another.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"

namespace {

TEST(FindingSeverity, AFindingIsMadeAtItsCodesSeverity) {
    EXPECT_EQ(MakeFinding(DiagnosticCodes::kNoTempo).severity, Severity::kWarning);
    EXPECT_EQ(MakeFinding(DiagnosticCodes::kNoMovie).severity, Severity::kError);
    EXPECT_EQ(MakeFinding(DiagnosticCodes::kSkippedNode).severity, Severity::kNote);
}

TEST(FindingSeverity, AFindingRaisedOffItsCodesRowFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(REPORT_ERROR("FindingSeverity", DiagnosticCodes::kNoTempo, "a warning raised as an error"),
                            "raised at severity");
    EXPECT_NONFATAL_FAILURE(REPORT_WARNING("FindingSeverity", "no-such-code", "a code the table lacks"),
                            "a code the table lacks");
}

}  // namespace
