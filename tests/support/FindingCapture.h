// Captures the findings reported while it is alive (core/Diagnostic.h), and
// the log's warnings and errors that are no finding's: every warning and
// error of the engine is to be raised as a finding, so the tests check that
// `unreported` stays empty.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/Diagnostic.h"
#include "core/Logger.h"

class FindingCapture {
public:
    FindingCapture() {
        Diagnostics::Get().AddListener(findingListener);
        Logger::Get().AddSink(logListener);
    }
    ~FindingCapture() {
        Diagnostics::Get().RemoveListener(findingListener);
        Logger::Get().RemoveSink(logListener);
    }
    FindingCapture(const FindingCapture&) = delete;
    FindingCapture& operator=(const FindingCapture&) = delete;

    // How many findings of `code` came.
    int Count(const char* code) const {
        int n = 0;
        for (const Diagnostic& finding : findings) n += std::strcmp(finding.code, code) == 0;
        return n;
    }
    // The first finding of `code`, or null.
    const Diagnostic* First(const char* code) const {
        for (const Diagnostic& finding : findings)
            if (std::strcmp(finding.code, code) == 0) return &finding;
        return nullptr;
    }
    std::string All() const {
        std::string text;
        for (const Diagnostic& finding : findings) text += std::string(finding.code) + ": " + finding.message + "\n";
        for (const std::string& line : unreported) text += "unreported: " + line + "\n";
        return text;
    }

    std::vector<Diagnostic> findings;
    // Warning and error lines of the log that no finding said.
    std::vector<std::string> unreported;

private:
    void OnFinding(const Diagnostic& finding) { findings.push_back(finding); }
    void OnLog(LogMessage message) {
        const Diagnostics& diagnostics = Diagnostics::Get();
        if (message.level >= kLogWarning && !diagnostics.LoggingFinding() && !diagnostics.LogLinesTaken())
            unreported.emplace_back(message.text);
    }

    DelegateOf<const Diagnostic&> findingListener =
        Delegate::ForMember<FindingCapture, &FindingCapture::OnFinding, const Diagnostic&>(this);
    DelegateOf<LogMessage> logListener = Delegate::ForMember<FindingCapture, &FindingCapture::OnLog, LogMessage>(this);
};
