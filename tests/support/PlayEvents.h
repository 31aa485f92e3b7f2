// Follows the events file of `lumo play --events FILE` while the program
// runs: one JSON object a line, read as lines are completed. Tests wait on
// the event they check (a frame drawn at a beat, a key handled, a reload
// decided, music handed to the device) instead of on the clock; the time
// limits only stop a test whose program hangs.
//
//   PlayEvents events(folder / "events.jsonl");
//   const size_t key = events.WaitFor([](const PlayEvent& e) { return e.Is("key", "space"); }, 0, play, 60);
//   ASSERT_NE(key, PlayEvents::kNone);
//   const size_t frame = events.WaitForFrame(key + 1, play, 60);
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/XServer.h"

// The sanitizer build runs the live programs (their screen captures,
// reloads and edits) several times slower: time limits stretch by this much.
#if defined(LUMO_SANITIZED)
constexpr int kLiveSlowdown = 6;
#else
constexpr int kLiveSlowdown = 1;
#endif
// Start-up of a live program under the load of a shared machine: the window
// appears at once, the first frame after the engine and the production; the
// driver's first frame (it compiles its own code for each shader) can take
// many seconds too. Only a hang takes this long.
constexpr double kStartSeconds = 90.0 * kLiveSlowdown;
// How long an event that a key or an edit brings may take to come: a frame
// or a reload, which on a loaded machine can take many seconds.
constexpr double kEventSeconds = 120.0 * kLiveSlowdown;

// One line of the file; members a line lacks keep their defaults.
struct PlayEvent {
    std::string event;
    double time = 0.0;
    long number = -1;
    double beat = -1.0;
    std::string key;
    std::string result;
    std::string what;
    int errors = 0;
    double seconds = 0.0;
    bool heard = false;
    double position = 0.0;
    uint64_t samples = 0;
    std::string line;

    bool Is(const std::string& kind) const { return event == kind; }
    bool Is(const std::string& kind, const std::string& name) const {
        return event == kind && (key == name || result == name);
    }

    // The members of a flat object as lumo play writes them: strings
    // without escapes but \" and \\, numbers, true and false.
    static PlayEvent Parse(const std::string& text) {
        PlayEvent e;
        e.line = text;
        e.event = String(text, "event");
        e.time = Number(text, "time", 0.0);
        e.number = static_cast<long>(Number(text, "number", -1.0));
        e.beat = Number(text, "beat", -1.0);
        e.key = String(text, "key");
        e.result = String(text, "result");
        e.what = String(text, "what");
        e.errors = static_cast<int>(Number(text, "errors", 0.0));
        e.seconds = Number(text, "seconds", 0.0);
        e.heard = text.find("\"heard\":true") != std::string::npos;
        e.position = Number(text, "position", 0.0);
        e.samples = static_cast<uint64_t>(Number(text, "samples", 0.0));
        return e;
    }

private:
    static size_t ValueAt(const std::string& text, const std::string& name) {
        const std::string key = "\"" + name + "\":";
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string::npos : at + key.size();
    }
    static double Number(const std::string& text, const std::string& name, double missing) {
        const size_t at = ValueAt(text, name);
        return at == std::string::npos ? missing : std::strtod(text.c_str() + at, nullptr);
    }
    static std::string String(const std::string& text, const std::string& name) {
        size_t at = ValueAt(text, name);
        if (at == std::string::npos || at >= text.size() || text[at] != '"') return "";
        std::string value;
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size()) ++at;
            value += text[at];
        }
        return value;
    }
};

class PlayEvents {
public:
    static constexpr size_t kNone = static_cast<size_t>(-1);

    explicit PlayEvents(std::filesystem::path path) : path(std::move(path)) {}

    // Reads the lines completed since the last call.
    void Poll() {
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(offset));
        std::ostringstream read;
        read << in.rdbuf();
        const std::string chunk = std::move(read).str();
        size_t start = 0;
        for (size_t end = chunk.find('\n'); end != std::string::npos; end = chunk.find('\n', start)) {
            events.push_back(PlayEvent::Parse(chunk.substr(start, end - start)));
            start = end + 1;
        }
        offset += start;  // a line being written is read whole next time
    }

    // The index of the first event from `from` on that `matches`, waiting
    // for it while `process` runs, at most `seconds`; kNone when it does
    // not come.
    template <typename Matches>
    size_t WaitFor(Matches matches, size_t from, LiveProcess& process, double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const bool running = process.Running();  // before reading, so that its last lines are read
            Poll();
            for (size_t i = from; i < events.size(); ++i)
                if (matches(events[i])) return i;
            if (!running || std::chrono::steady_clock::now() > giveUp) return kNone;
            from = std::max(from, events.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        }
    }
    size_t WaitForFrame(size_t from, LiveProcess& process, double seconds) {
        return WaitFor([](const PlayEvent& e) { return e.Is("frame"); }, from, process, seconds);
    }

    const PlayEvent& operator[](size_t i) const { return events[i]; }
    size_t Size() const { return events.size(); }
    // The last event of `kind` before `end`; null when there is none.
    const PlayEvent* LastBefore(const std::string& kind, size_t end) const {
        for (size_t i = std::min(end, events.size()); i-- > 0;)
            if (events[i].Is(kind)) return &events[i];
        return nullptr;
    }
    // The last lines read, for a failure's message.
    std::string Text() const {
        std::string text;
        for (size_t i = events.size() > kShownLines ? events.size() - kShownLines : 0; i < events.size(); ++i)
            text += events[i].line + "\n";
        return text;
    }
    const std::filesystem::path& Path() const { return path; }

private:
    static constexpr int kPollMilliseconds = 20;
    static constexpr size_t kShownLines = 40;

    std::filesystem::path path;
    size_t offset = 0;
    std::vector<PlayEvent> events;
};
