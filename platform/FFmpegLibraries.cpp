#include "platform/FFmpegLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Platform::Media {

namespace {

#define LUMO_SONAME(library, major) "lib" library ".so." AV_STRINGIFY(major)
// In the order they depend on each other.
constexpr const char* kSonames[] = {
    LUMO_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), LUMO_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    LUMO_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), LUMO_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)};
#undef LUMO_SONAME

struct Opened {
    Libraries functions;
    std::string error;  // empty when every function was found
};

Opened Open() {
    Opened opened;
    void* handles[std::size(kSonames)] = {};
    for (size_t i = 0; i < std::size(kSonames); ++i) {
        // Kept open for the life of the process.
        handles[i] = dlopen(kSonames[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* why = dlerror();
            opened.error = std::string("cannot open FFmpeg's library ") + kSonames[i] + ": " +
                           (why != nullptr ? why : "unknown reason") + " (is FFmpeg installed?)";
            return opened;
        }
    }
    const auto find = [&](const char* name) -> void* {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name)) return symbol;
        if (opened.error.empty()) opened.error = std::string("FFmpeg's libraries lack ") + name;
        return nullptr;
    };
#define LUMO_FFMPEG_FIND(name) opened.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));
    LUMO_FFMPEG_FUNCTIONS(LUMO_FFMPEG_FIND)
#undef LUMO_FFMPEG_FIND
    if (opened.error.empty()) opened.functions.av_log_set_level(AV_LOG_FATAL);
    return opened;
}

const Opened& Once() {
    static const Opened opened = Open();
    return opened;
}

}  // namespace

bool OpenLibraries(std::string& error) {
    const Opened& opened = Once();
    if (!opened.error.empty()) error = opened.error;
    return opened.error.empty();
}

const Libraries& FF() {
    const Opened& opened = Once();
    if (!opened.error.empty()) {
        // Every entry point opens the libraries first and stops when it
        // cannot; a call that did not is a fault of this program.
        std::fprintf(stderr, "lumo: FFmpeg called before it was opened: %s\n", opened.error.c_str());
        std::abort();
    }
    return opened.functions;
}

}  // namespace Platform::Media
