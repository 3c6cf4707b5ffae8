// A stand-in for the client library with only a few of its exports, for the binding's tests:
// a request answers with the number of descriptors it was given, and the library counts its
// ZVDK_ReleaseAll calls (the count starts again each time it is loaded afresh).
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

namespace
{
int32_t gReleaseAllCalls = 0;
}

ZVDK_EXPORT int32_t ZVDK_RequestParamValues(const VX::Variant*, const VX::Variant* descriptors)
{
    return static_cast<int32_t>(descriptors->GetArraySize());
}

ZVDK_EXPORT int32_t ZVDK_IsDeviceConnected(const VX::Variant*, int32_t, int32_t)
{
    return 0;
}

ZVDK_EXPORT int32_t ZVDK_ReleaseAll()
{
    return ++gReleaseAllCalls;
}

ZVDK_EXPORT int32_t StubTesslink_ReleaseAllCalls()
{
    return gReleaseAllCalls;
}
