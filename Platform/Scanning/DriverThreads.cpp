#include "Platform/Scanning/DriverThreads.h"

#include <dlfcn.h>
#include <pthread.h>

namespace {

using SetCancelType = int (*)(int, int *);

SetCancelType libcSetCancelType()
{
    static const auto real = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return real;
}

} // namespace

// Replaces libc's for the whole process: the executable exports this symbol
// (see Platform/CMakeLists.txt), so drivers loaded later bind to it.
extern "C" int pthread_setcanceltype(int type, int *oldType)
{
    const SetCancelType real = libcSetCancelType();
    if (type != PTHREAD_CANCEL_DEFERRED && type != PTHREAD_CANCEL_ASYNCHRONOUS)
        return real(type, oldType); // libc answers EINVAL
    return real(PTHREAD_CANCEL_DEFERRED, oldType);
}

namespace Scanning {

bool driverThreadsCancelDeferred()
{
    // Asked through the dynamic linker, as a driver's call is bound.
    const auto bound = reinterpret_cast<SetCancelType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
    return bound == &pthread_setcanceltype && libcSetCancelType() != nullptr;
}

} // namespace Scanning
