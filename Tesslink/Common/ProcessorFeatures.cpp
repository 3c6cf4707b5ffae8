/*
 * Runs CPUID once during static initialisation and answers later queries from the stored result,
 * which reads false until then and on non-x86 builds.
 */
#include "Tesslink/Common/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace VX
{
namespace
{
const bool gHasSSE = HasSSE();
}

bool HasSSE()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx >> 25) & 1;
#else
    return false;
#endif
}

bool ProcessorHasSSE()
{
    return gHasSSE;
}
}
