#include "Platform/Kernel/Version.h"

namespace
{
constexpr ULONG kHostVersion = 0x0A000000;
}

BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version)
{
    return version <= kHostVersion ? TRUE : FALSE;
}
