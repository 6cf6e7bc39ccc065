// Included by exactly one source of each program that drives SANE's test device (the tests and the
// scanner benchmark): it defines the program's pthread_setcanceltype.
#pragma once

#include <cerrno>

#include <dlfcn.h>
#include <pthread.h>

// SANE's test device puts its reader thread into asynchronous cancellation and ends it with
// pthread_cancel, which can stop it anywhere: inside malloc or the dynamic loader, with their locks
// held for good, and the process then hangs at its next allocation or at exit (seen under the
// address sanitizer). In the programs that include this cancellation stays deferred, so the reader ends at its
// next write to the pipe, where the device's own cancel waits for it.
extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using SetCancelType = int (*)(int, int*);
    static const auto real = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    if (!real)
        return ENOSYS;
    return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}
