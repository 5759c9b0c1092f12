// The few POSIX calls that the other areas' unit tests use, given on Windows
// in terms of the C run-time, so that those tests build and run unchanged in
// the Windows build. Force-included into their test programs there by
// tests/windows/CMakeLists.txt; never part of the programs.
#pragma once
#ifdef __cplusplus
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#else
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#endif
#include <direct.h>
#include <io.h>
#include <process.h>

static inline int setenv(const char *name, const char *value, int overwrite)
{
    if (!overwrite && getenv(name) != NULL)
        return 0;
    // The C run-time cannot hold an empty value: setenv(name, "") removes
    // the entry there. TZ is read again at once, as the tests change it.
    const int rc = _putenv_s(name, value) == 0 ? 0 : -1;
    _tzset();
    return rc;
}

static inline int unsetenv(const char *name)
{
    const int rc = _putenv_s(name, "") == 0 ? 0 : -1;
    _tzset();
    return rc;
}

static inline struct tm *gmtime_r(const time_t *t, struct tm *out)
{
    return gmtime_s(out, t) == 0 ? out : NULL;
}

static inline struct tm *localtime_r(const time_t *t, struct tm *out)
{
    return localtime_s(out, t) == 0 ? out : NULL;
}

// mkdtemp: TEMPLATE ends in "XXXXXX", replaced by a unique name of a new
// folder.
static inline char *mkdtemp(char *templ)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        char *x = templ + strlen(templ) - 6;
        static unsigned counter = 0;
        unsigned n = (unsigned)_getpid() * 2654435761u + (counter++) * 40503u + (unsigned)time(NULL);
        for (int i = 0; i < 6; ++i) {
            x[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[n % 36];
            n /= 36;
        }
        if (_mkdir(templ) == 0)
            return templ;
        if (errno != EEXIST)
            return NULL;
    }
    return NULL;
}
