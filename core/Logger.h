// The process-wide logger.
//
// Every module reports progress and failures here. A message carries a level
// (0 information, 1 warning, 2 error) and a tag naming the function and the
// source line that wrote it: "[System::ReadFile():9]: ". The logger formats
// the text into one shared buffer and hands it to its sinks; it neither
// filters nor stores anything. Sinks must not log.
//
// Any thread may log (the video encoder's thread and the OpenGL driver's
// debug callbacks do): one lock covers formatting into the buffer and the
// sink calls, so each sink sees whole messages, one at a time.
#pragma once

#include <cstdarg>
#include <mutex>

#include "core/Event.h"

enum LogLevel : int { kLogInfo = 0, kLogWarning = 1, kLogError = 2 };

// What a sink receives. `text` points into the logger's shared buffer and is
// valid only during the sink call.
struct LogMessage {
    int level = 0;
    const char* text = nullptr;
};

class Logger {
public:
    // Size of the shared message buffer, terminator included.
    static constexpr int kBufferSize = 30000;

    static Logger& Get();

    // Formats tag + message (printf format, UTF-8) and fires the sinks.
    // Over-long messages are cut to fit the buffer. Returns the length
    // of the delivered text. The engine's texts are narrow on every platform
    // we build for, so this one call serves GLSL info logs, stub names and
    // document keys as well as the engine's own messages.
    int Print(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    int PrintV(int level, const char* tag, const char* format, va_list args);
    // The narrow entry point older callers name: the same call as Print,
    // since every text the engine logs is narrow.
    int PrintNarrow(int level, const char* tag, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    void AddSink(const DelegateOf<LogMessage>& sink);
    void RemoveSink(const DelegateOf<LogMessage>& sink);

private:
    Logger() = default;
    // Recursive so that a sink that logs after all (against the rule above)
    // garbles its own message instead of hanging the program.
    std::recursive_mutex lock;
    Event<LogMessage> sinks;
    char buffer[kBufferSize] = {};
};

// Writes each message as one line on standard error.
void DebugOutputSink(LogMessage message);

#define LUMO_STRINGIZE2(x) #x
#define LUMO_STRINGIZE(x) LUMO_STRINGIZE2(x)
// The tag of a log call: "[Qualified::Name():line]: ".
#define LOG_TAG(function) "[" function "():" LUMO_STRINGIZE(__LINE__) "]: "

#define LOG_INFO(function, ...) Logger::Get().Print(kLogInfo, LOG_TAG(function), __VA_ARGS__)
#define LOG_WARNING(function, ...) Logger::Get().Print(kLogWarning, LOG_TAG(function), __VA_ARGS__)
#define LOG_ERROR(function, ...) Logger::Get().Print(kLogError, LOG_TAG(function), __VA_ARGS__)
