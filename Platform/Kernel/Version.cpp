/*
 * Answers version queries by comparing the value asked for with one constant.
 */
#include "Platform/Kernel/Version.h"

#include "Platform/Base/WindowsVersion.h"

BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version)
{
    return version <= kPresentedNtddiVersion ? TRUE : FALSE;
}
