/*
 * Formats debug output on the caller's stack, then sends it under one lock to standard error or
 * the capture string.
 */
#include "Platform/Kernel/DebugPrint.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex sinkLock;
bool capturing = false;
std::string captured;
}

ULONG DbgPrint(PCSTR format, ...)
{
    // Longer output is cut to 511 characters plus the terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(sinkLock);
    if (capturing)
        captured += line;
    else
        std::fputs(line, stderr);
    return 0;
}

void KernelDebugCapture(bool enable)
{
    std::lock_guard<std::mutex> guard(sinkLock);
    capturing = enable;
}

std::string TakeCapturedDebugOutput()
{
    std::lock_guard<std::mutex> guard(sinkLock);
    std::string out;
    // Swapping under the lock hands over the text and leaves the sink empty in one step.
    out.swap(captured);
    return out;
}
