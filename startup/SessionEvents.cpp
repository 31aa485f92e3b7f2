#include "startup/SessionEvents.h"

#include <cerrno>
#include <cstring>

#include "core/JsonText.h"

namespace {

// Enough digits that a frame's beat (a float) reads back exactly.
constexpr const char* kNumberFormat = "%.9f";

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, kNumberFormat, value);
    return text;
}

}  // namespace

SessionEvents::~SessionEvents() {
    if (file != nullptr) std::fclose(file);
}

bool SessionEvents::Open(const std::string& path, std::string& error) {
    if (file != nullptr) std::fclose(file);
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = "cannot write \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    opened = std::chrono::steady_clock::now();
    musicWritten = false;
    return true;
}

void SessionEvents::Write(const char* event, const std::string& members) {
    if (file == nullptr) return;
    const double time = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    // One write and a flush a line: a reader never sees half an event.
    const std::string line =
        std::string("{\"event\":\"") + event + "\",\"time\":" + Number(time) + members + "}\n";
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
}

void SessionEvents::Frame(uint32_t number, double beat) {
    Write("frame", ",\"number\":" + std::to_string(number) + ",\"beat\":" + Number(beat));
}

void SessionEvents::Key(const char* name, double beat) {
    Write("key", ",\"key\":" + JsonQuoted(name) + ",\"beat\":" + Number(beat));
}

void SessionEvents::Reload(bool taken, const std::string& what, int errors, double seconds) {
    Write("reload", std::string(",\"result\":") + (taken ? "\"taken\"" : "\"kept\"") + ",\"what\":" + JsonQuoted(what) +
                        ",\"errors\":" + std::to_string(errors) + ",\"seconds\":" + Number(seconds));
}

void SessionEvents::Music(bool heard, double position, uint64_t samples) {
    if (musicWritten && samples == lastSamples) return;
    musicWritten = true;
    lastSamples = samples;
    Write("music", std::string(",\"position\":") + Number(heard ? position : 0.0) +
                       ",\"heard\":" + (heard ? "true" : "false") + ",\"samples\":" + std::to_string(samples));
}

void SessionEvents::Edit(const std::string& command, const std::string& line, bool applied, const std::string& reason,
                         uint32_t frame) {
    Write("edit", ",\"command\":" + JsonQuoted(command) + ",\"line\":" + JsonQuoted(line) +
                      ",\"applied\":" + (applied ? "true" : "false") +
                      (applied ? ",\"frame\":" + std::to_string(frame) : ",\"reason\":" + JsonQuoted(reason)));
}

void SessionEvents::Saved(const std::string& file, double seconds) {
    Write("saved", ",\"file\":" + JsonQuoted(file) + ",\"seconds\":" + Number(seconds));
}

void SessionEvents::Conflict(const std::string& file) { Write("conflict", ",\"file\":" + JsonQuoted(file)); }

void SessionEvents::Select(int node, const std::string& name, const std::string& className) {
    Write("select", ",\"node\":" + std::to_string(node) + ",\"name\":" + JsonQuoted(name) +
                        ",\"class\":" + JsonQuoted(className));
}
