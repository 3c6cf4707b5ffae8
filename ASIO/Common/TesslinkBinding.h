#pragma once
// The ASIO driver's run-time binding of the client library: loads the library by a path (or
// nothing at all), looks up the exports the driver calls, and forwards to them; a missing
// library or export answers -1. Every device slot holds one binding; the last binding of the
// process to go releases everything the library holds. The library stays mapped once loaded:
// its process-wide objects live in it.
#include "Platform/Win32/Resources.h"
#include "Tesslink/Common/TesslinkApi.h"

#include <string>

class TesslinkBinding
{
public:
    // `path` empty: nothing is loaded.
    explicit TesslinkBinding(const std::string& path);
    virtual ~TesslinkBinding();
    TesslinkBinding(const TesslinkBinding&) = delete;
    TesslinkBinding& operator=(const TesslinkBinding&) = delete;

    bool IsLoaded() const { return mLibrary != nullptr; }

    virtual int32_t FindDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList);
    virtual int32_t ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context);
    virtual int32_t DisconnectDevice(const VX::Variant* device);
    virtual int32_t GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info, int32_t flags);
    virtual int32_t SetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                  const VX::Variant* value);

    // Bindings alive in the process.
    static int32_t InstanceCount();

protected:
    // A binding that loads nothing, for stand-ins.
    TesslinkBinding();

private:
    HMODULE mLibrary = nullptr;
    decltype(&ZVDK_FindDevices) mFindDevices = nullptr;
    decltype(&ZVDK_ConnectDevice) mConnectDevice = nullptr;
    decltype(&ZVDK_DisconnectDevice) mDisconnectDevice = nullptr;
    decltype(&ZVDK_GetDeviceInfo) mGetDeviceInfo = nullptr;
    decltype(&ZVDK_SetParamValue) mSetParamValue = nullptr;
    decltype(&ZVDK_ReleaseAll) mReleaseAll = nullptr;
};
