/*
 * Formats each message into the logger's single buffer, tag first, under a recursive lock, then
 * fires the sinks with a pointer into that buffer. Print and PrintNarrow are both varargs wrappers
 * around PrintV. AddSink and RemoveSink take the same lock, so another thread cannot change the
 * sink set in the middle of a message.
 */
#include "core/Logger.h"

#include <cstdio>
#include <cstring>

Logger& Logger::Get() {
    // Constructed on first use so that static initializers of any file can log.
    static Logger* instance = new Logger();
    return *instance;
}

int Logger::PrintV(int level, const char* tag, const char* format, va_list args) {
    const std::lock_guard<std::recursive_mutex> guard(lock);
    size_t tagLength = std::strlen(tag);
    // An over-long tag is cut so that at least the terminator still fits.
    if (tagLength >= static_cast<size_t>(kBufferSize)) tagLength = kBufferSize - 1;
    std::memcpy(buffer, tag, tagLength);
    size_t room = kBufferSize - tagLength;
    int written = std::vsnprintf(buffer + tagLength, room, format, args);
    if (written < 0) {
        buffer[tagLength] = 0;
        written = 0;
    }
    // vsnprintf returns the uncut length, so on a cut the kept length is room - 1; for example, a
    // 10-byte tag and 40,000 formatted bytes give 10 + 29,989 = 29,999.
    size_t length = tagLength + (static_cast<size_t>(written) < room ? written : room - 1);
    // A cut may fall inside a multi-byte UTF-8 sequence; drop that partial
    // sequence, but keep a character that the cut left whole.
    if (static_cast<size_t>(written) >= room) {
        size_t lead = length;
        while (lead > tagLength && (static_cast<unsigned char>(buffer[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > tagLength) {
            --lead;  // the byte that starts the last sequence
            const unsigned char first = static_cast<unsigned char>(buffer[lead]);
            // For example, a cut that leaves E2 82 of a three-byte sequence finds its lead at E2,
            // with 2 bytes present and 3 expected, so the length drops to E2's index.
            const size_t expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (length - lead < expected) length = lead;
        }
        buffer[length] = 0;
    }
    sinks.Fire(LogMessage{level, buffer});
    return static_cast<int>(length);
}

int Logger::Print(int level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = PrintV(level, tag, format, args);
    va_end(args);
    return result;
}

int Logger::PrintNarrow(int level, const char* tag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = PrintV(level, tag, format, args);
    va_end(args);
    return result;
}

void Logger::AddSink(const DelegateOf<LogMessage>& sink) {
    const std::lock_guard<std::recursive_mutex> guard(lock);
    sinks.Add(sink);
}

void Logger::RemoveSink(const DelegateOf<LogMessage>& sink) {
    const std::lock_guard<std::recursive_mutex> guard(lock);
    sinks.Remove(sink);
}

void DebugOutputSink(LogMessage message) {
    std::fputs(message.text, stderr);
    std::fputc('\n', stderr);
}
