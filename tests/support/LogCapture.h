// Captures every log message while it is alive, for tests that assert on
// the engine's messages.
#pragma once

#include <string>
#include <vector>

#include "core/Logger.h"

class LogCapture {
public:
    struct Entry {
        int level;
        std::string text;
    };

    LogCapture() { Logger::Get().AddSink(Delegate::ForMember<LogCapture, &LogCapture::OnMessage, LogMessage>(this)); }
    ~LogCapture() { Logger::Get().RemoveSink(Delegate::ForMember<LogCapture, &LogCapture::OnMessage, LogMessage>(this)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Entry>& Entries() const { return entries; }
    void Clear() { entries.clear(); }

    // Number of messages whose text contains `needle` (at `level`, or any level when -1).
    int Count(const std::string& needle, int level = -1) const {
        int n = 0;
        for (const Entry& e : entries)
            if ((level < 0 || e.level == level) && e.text.find(needle) != std::string::npos) ++n;
        return n;
    }
    int CountLevel(int level) const {
        int n = 0;
        for (const Entry& e : entries) n += e.level == level;
        return n;
    }
    std::string All() const {
        std::string s;
        for (const Entry& e : entries) s += std::to_string(e.level) + " " + e.text + "\n";
        return s;
    }

private:
    void OnMessage(LogMessage message) { entries.push_back(Entry{message.level, message.text}); }
    std::vector<Entry> entries;
};
