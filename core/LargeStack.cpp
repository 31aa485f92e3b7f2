/*
 * Starts a thread with the requested stack size, runs the body there and ends the process from
 * that thread. If any pthread step fails, the body runs on the calling thread after a warning.
 */
#include "core/LargeStack.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void* RunAndExit(void* body) { std::exit((*static_cast<const std::function<int()>*>(body))()); }

}  // namespace

void ExitOnLargeStack(const std::function<int()>& body, size_t stackBytes) {
    pthread_attr_t attributes;
    int status = pthread_attr_init(&attributes);
    if (status == 0) {
        status = pthread_attr_setstacksize(&attributes, stackBytes);
        pthread_t thread;
        if (status == 0)
            status = pthread_create(&thread, &attributes, &RunAndExit, const_cast<std::function<int()>*>(&body));
        pthread_attr_destroy(&attributes);
        if (status == 0) {
            pthread_join(thread, nullptr);  // never returns: the thread ends the program
            // Reached only if the joined thread returned without exiting; abort keeps the function
            // from returning.
            std::abort();
        }
    }
    std::fprintf(stderr, "warning: no thread with a %zu MiB stack (%s); running on the main thread\n",
                 stackBytes >> 20, std::strerror(status));
    std::exit(body());
}
