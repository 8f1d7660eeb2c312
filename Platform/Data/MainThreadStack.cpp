#include "Platform/Data/MainThreadStack.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

using GetAttr = int (*)(pthread_t, pthread_attr_t*);

GetAttr libcGetAttr()
{
    static const auto real = reinterpret_cast<GetAttr>(dlsym(RTLD_NEXT, "pthread_getattr_np"));
    return real;
}

bool isMainThread(pthread_t thread) { return pthread_equal(thread, pthread_self()) && gettid() == getpid(); }

// The main thread's stack and guard as glibc first gave them.
struct MainStack {
    int error = 0;
    void* low = nullptr;
    size_t size = 0;
    size_t guard = 0;
};

const MainStack& mainStack(pthread_t thread)
{
    static const MainStack stack = [thread] {
        MainStack first;
        pthread_attr_t attr;
        first.error = libcGetAttr()(thread, &attr);
        if (first.error == 0) {
            pthread_attr_getstack(&attr, &first.low, &first.size);
            pthread_attr_getguardsize(&attr, &first.guard);
            pthread_attr_destroy(&attr);
        }
        return first;
    }();
    return stack;
}

// The attributes glibc reads from the thread itself, without /proc.
int fillLive(pthread_t thread, pthread_attr_t* attr)
{
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(thread, &policy, &param) == 0) {
        pthread_attr_setschedpolicy(attr, policy);
        pthread_attr_setschedparam(attr, &param);
    }
    cpu_set_t cpus;
    if (pthread_getaffinity_np(thread, sizeof cpus, &cpus) == 0)
        return pthread_attr_setaffinity_np(attr, sizeof cpus, &cpus);
    return 0;
}

} // namespace

// Replaces libc's for the whole process: the executable exports this symbol
// (see Platform/CMakeLists.txt), so the server's library binds to it.
extern "C" int pthread_getattr_np(pthread_t thread, pthread_attr_t* attr)
{
    const GetAttr real = libcGetAttr();
    if (!isMainThread(thread))
        return real(thread, attr);
    const MainStack& stack = mainStack(thread);
    if (stack.error != 0)
        return real(thread, attr);
    if (const int error = pthread_attr_init(attr); error != 0)
        return error;
    pthread_attr_setstack(attr, stack.low, stack.size);
    pthread_attr_setguardsize(attr, stack.guard);
    if (const int error = fillLive(thread, attr); error != 0) {
        pthread_attr_destroy(attr);
        return error;
    }
    return 0;
}

namespace Data {

bool mainThreadStackKept()
{
    // Asked through the dynamic linker, as the server's call is bound.
    const auto bound = reinterpret_cast<GetAttr>(dlsym(RTLD_DEFAULT, "pthread_getattr_np"));
    return bound == &pthread_getattr_np && libcGetAttr() != nullptr;
}

} // namespace Data
