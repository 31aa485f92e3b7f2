/*
 * Writes a session's events to one file as JSON lines. Open starts the file anew and restarts the
 * clock that every line's "time" counts from. Each public method hands Write its event name and a
 * callback that adds that event's own members after "event" and "time". Write does nothing while
 * no file is open, so callers need not check IsOpen first. Music lines are thinned by remembering
 * the last sample count written, and Open clears that memory.
 */
#include "startup/SessionEvents.h"

#include <cerrno>
#include <cstring>

#include "core/JsonWriter.h"

namespace {

// Enough digits that a frame's beat (a float) reads back exactly.
constexpr int kDecimals = 9;

}  // namespace

SessionEvents::~SessionEvents() {
    if (file != nullptr) std::fclose(file);
}

bool SessionEvents::Open(const std::string& path, std::string& error) {
    // Opening again closes the previous file first, so one object can move to a new path without
    // keeping the old handle.
    if (file != nullptr) std::fclose(file);
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // Each Open restarts the clock and forgets the last music line, so the new file's times start
    // near 0 and its first Music call is always written.
    opened = std::chrono::steady_clock::now();
    musicWritten = false;
    return true;
}

void SessionEvents::Write(const char* event, const std::function<void(JsonWriter&)>& members) {
    if (file == nullptr) return;
    // Seconds since Open as a double, written with nine decimals, e.g. 1.204311022.
    const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    JsonWriter json;
    json.BeginObject().Key("event").String(event).Key("time").Number(time, kDecimals);
    members(json);
    json.EndObject();
    // One write and a flush a line: a reader never sees half an event.
    const std::string line = json.Text() + "\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

void SessionEvents::Frame(uint32_t number, double beat) {
    Write("frame", [&](JsonWriter& json) { json.Key("number").Int(number).Key("beat").Number(beat, kDecimals); });
}

void SessionEvents::Key(const char* name, double beat) {
    Write("key", [&](JsonWriter& json) { json.Key("key").String(name).Key("beat").Number(beat, kDecimals); });
}

void SessionEvents::Reload(bool taken, const std::string& what, int errors, double seconds) {
    Write("reload", [&](JsonWriter& json) {
        json.Key("result").String(taken ? "taken" : "kept").Key("what").String(what).Key("errors").Int(errors);
        json.Key("seconds").Number(seconds, kDecimals);
    });
}

void SessionEvents::Music(bool heard, double position, uint64_t samples) {
    // The first call after Open always writes; later calls write only when the count moved, e.g.
    // counts 100, 100, 140 give two lines.
    if (musicWritten && samples == lastSamples) return;
    musicWritten = true;
    lastSamples = samples;
    Write("music", [&](JsonWriter& json) {
        // Position is written as 0 when the music is not heard, so only "heard" lines carry a
        // meaningful position.
        json.Key("position").Number(heard ? position : 0.0, kDecimals).Key("heard").Bool(heard);
        json.Key("samples").Int(static_cast<int64_t>(samples));
    });
}

void SessionEvents::Edit(const std::string& command, const std::string& line, bool applied, const std::string& reason,
                         uint32_t frame) {
    Write("edit", [&](JsonWriter& json) {
        json.Key("command").String(command).Key("line").String(line).Key("applied").Bool(applied);
        // An applied edit carries the frame that first shows it, a refused one its reason instead;
        // no line has both.
        if (applied)
            json.Key("frame").Int(frame);
        else
            json.Key("reason").String(reason);
    });
}

void SessionEvents::Saved(const std::string& file, double seconds) {
    Write("saved", [&](JsonWriter& json) { json.Key("file").String(file).Key("seconds").Number(seconds, kDecimals); });
}

void SessionEvents::Conflict(const std::string& file) {
    Write("conflict", [&](JsonWriter& json) { json.Key("file").String(file); });
}

void SessionEvents::Panels(bool shown) {
    Write("panels", [&](JsonWriter& json) { json.Key("shown").Bool(shown); });
}

void SessionEvents::Select(int node, const std::string& name, const std::string& className) {
    Write("select", [&](JsonWriter& json) {
        json.Key("node").Int(node).Key("name").String(name).Key("class").String(className);
    });
}
