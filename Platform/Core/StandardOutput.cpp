#include "Platform/Core/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Platform
{
int ExitStatusAfterOutput(const char* program, int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return status;
    // A write that failed before the flush may have left no errno behind.
    const char* reason = errno != 0 ? std::strerror(errno) : "a write failed";
    std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program, reason);
    return status != 0 ? status : 1;
}
}
