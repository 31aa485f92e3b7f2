#include "core/LargeStack.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

struct Work {
    const std::function<int()>* body = nullptr;
    int result = 0;
    std::exception_ptr error;
};

void* RunWork(void* argument) {
    auto* work = static_cast<Work*>(argument);
    try {
        work->result = (*work->body)();
    } catch (...) {
        work->error = std::current_exception();
    }
    return nullptr;
}

}  // namespace

int RunOnLargeStack(const std::function<int()>& body, size_t stackBytes) {
    Work work;
    work.body = &body;
    pthread_attr_t attributes;
    int status = pthread_attr_init(&attributes);
    if (status == 0) {
        status = pthread_attr_setstacksize(&attributes, stackBytes);
        pthread_t thread;
        if (status == 0) status = pthread_create(&thread, &attributes, &RunWork, &work);
        pthread_attr_destroy(&attributes);
        if (status == 0) {
            pthread_join(thread, nullptr);
            if (work.error) std::rethrow_exception(work.error);
            return work.result;
        }
    }
    std::fprintf(stderr, "warning: no thread with a %zu MiB stack (%s); running on the main thread\n",
                 stackBytes >> 20, std::strerror(status));
    return body();
}
