// Helpers for the shader tests: stub nodes made from text, constant value
// nodes to feed them, and assertions on the logger's messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/ValueNode.h"
#include "shaders/StubNode.h"
#include "tests/support/LogCapture.h"

// A constant value node of type N at its zero value, owned by a shared
// reference, to connect to a stub's parameter slot.
template <ValueType N>
std::shared_ptr<StaticValueNode<N>> MakeValue() {
    return std::make_shared<StaticValueNode<N>>();
}

// A stub node owned by a shared reference, analysed from `text`.
inline std::shared_ptr<StubNode> MakeStub(const std::string& text) {
    auto stub = std::make_shared<StubNode>();
    stub->SetText(text);
    return stub;
}

// Number of messages at `level` whose tag names `function` and whose text
// after the tag is exactly `message`; `messages` are the log's entries or a
// build's messages.
template <class Messages>
int CountExact(const Messages& messages, int level, const std::string& function, const std::string& message) {
    int n = 0;
    const std::string head = "[" + function + "():";
    const std::string tail = "]: " + message;
    for (const auto& e : messages) {
        if (e.level != level || e.text.rfind(head, 0) != 0 || e.text.size() < head.size() + tail.size()) continue;
        if (e.text.compare(e.text.size() - tail.size(), tail.size(), tail) != 0) continue;
        // Only the line number may stand between the function and the text.
        const std::string middle = e.text.substr(head.size(), e.text.size() - head.size() - tail.size());
        if (!middle.empty() && middle.find_first_not_of("0123456789") == std::string::npos) ++n;
    }
    return n;
}
inline int CountExact(const LogCapture& log, int level, const std::string& function, const std::string& message) {
    return CountExact(log.Entries(), level, function, message);
}
