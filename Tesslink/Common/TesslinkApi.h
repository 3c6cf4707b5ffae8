#pragma once
// The client library's C boundary: the fourteen exports, the callback that carries pushed
// values, and their result codes. Programs load the library at run time and bind the exports
// by these names; values cross as pointers to VX::Variant, owned by the caller.
#include "Tesslink/Common/DeviceInfo.h"

#include <cstdint>

namespace VX
{
class Variant;
struct ParamDescriptor;
}

// Called on the device's reader thread, without any lock of the library held. `device` is the
// device's identifier (compare or copy it, never keep it); `paramValues` a VX::ParamValues
// list. Both are valid only during the call.
using ZVDK_ParamCallback = void (*)(void* context, const VX::Variant* device, const VX::Variant* paramValues);

// Results of the exports; other results of a device operation (E_FAIL among them) are passed
// on as they came.
enum ZVDK_Result : int32_t
{
    ZVDK_OK = 0,
    ZVDK_NOT_HELD_INFO = 1, // ZVDK_GetDeviceInfo: filled from the identifier alone
    ZVDK_NOT_ANNOUNCED = 1, // ZVDK_ConnectDevice: connected, but the claim was not answered true
    ZVDK_NO_MANAGER = -1,
    ZVDK_NOT_HELD = -2,
    ZVDK_NOT_CONNECTED = -3,
    ZVDK_NO_NETWORK_SEARCH = -4,
    ZVDK_ALREADY_CONNECTED = -5,
    ZVDK_PIPES_NOT_OPENED = -6,
};

#define ZVDK_EXPORT extern "C" __attribute__((visibility("default")))

ZVDK_EXPORT int32_t ZVDK_ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context);
ZVDK_EXPORT int32_t ZVDK_DisconnectDevice(const VX::Variant* device);
ZVDK_EXPORT int32_t ZVDK_FindDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList);
ZVDK_EXPORT int32_t ZVDK_FindRemoteDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList, int32_t,
                                           int32_t, int32_t, int32_t, int32_t, int32_t);
ZVDK_EXPORT int32_t ZVDK_GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info, int32_t);
ZVDK_EXPORT int32_t ZVDK_GetParamRanges(const VX::Variant* device, const VX::Variant* ranges,
                                        VX::Variant* outParamValues);
ZVDK_EXPORT int32_t ZVDK_GetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                       VX::Variant* outValue);
ZVDK_EXPORT int32_t ZVDK_GetParamValues(const VX::Variant* device, const VX::Variant* descriptors,
                                        VX::Variant* outParamValues);
ZVDK_EXPORT int32_t ZVDK_IsDeviceConnected(const VX::Variant* device, int32_t check, int32_t intervalMs);
ZVDK_EXPORT int32_t ZVDK_ReleaseAll();
ZVDK_EXPORT int32_t ZVDK_RequestParamRanges(const VX::Variant* device, const VX::Variant* ranges);
ZVDK_EXPORT int32_t ZVDK_RequestParamValues(const VX::Variant* device, const VX::Variant* descriptors);
ZVDK_EXPORT int32_t ZVDK_SetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                       const VX::Variant* value);
ZVDK_EXPORT int32_t ZVDK_SetParamValues(const VX::Variant* device, const VX::Variant* paramValues);
