// Preloaded into the front-end by a test: the moment runit.bat is made, the
// process sends itself SIGTERM, which its handler takes before the open
// returns. So the signal lands after a game was chosen and before the run
// ends, however the two processes are scheduled.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <cstdarg>
#include <cstring>

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    using Open = int (*)(int, const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "openat"));
    const int fd = next(folder, name, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) != 0 && std::strcmp(name, "runit.bat") == 0)
        raise(SIGTERM);
    return fd;
}
