/*
 * Starts one pthread with the requested stack size, has it call the work through a pointer, and
 * joins it before returning.
 */
#include "tests/support/StackRun.h"

#include <pthread.h>

#include <stdexcept>

namespace TestSupport
{
void RunOnStack(size_t bytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A size the system refuses gives a nonzero code here, and thread creation is then skipped.
    int failed = pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    if (!failed)
        failed = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    if (failed)
        throw std::runtime_error("no thread of that stack size");
    pthread_join(thread, nullptr);
}
}
