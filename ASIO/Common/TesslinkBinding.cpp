#include "ASIO/Common/TesslinkBinding.h"

#include "Platform/Win32/Modules.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <mutex>

namespace
{
// Bindings are made and dropped by driver objects on any host thread.
std::mutex gInstancesLock;
int32_t gInstances = 0;
// The library's process-wide objects live in its image: once loaded it stays mapped to the
// end of the process, held by one load of its own.
bool gPinned = false;

template <class F>
void Bind(HMODULE library, const char* name, F& function)
{
    function = reinterpret_cast<F>(GetProcAddress(library, name));
}
}

TesslinkBinding::TesslinkBinding()
{
    std::lock_guard<std::mutex> hold(gInstancesLock);
    ++gInstances;
}

TesslinkBinding::TesslinkBinding(const std::string& path) : TesslinkBinding()
{
    if (path.empty())
        return;
    VX::StringW widePath(path.c_str());
    mLibrary = LoadLibraryW(widePath.GetString());
    if (!mLibrary)
        return;
    {
        std::lock_guard<std::mutex> hold(gInstancesLock);
        if (!gPinned)
            gPinned = LoadLibraryW(widePath.GetString()) != nullptr;
    }
    Bind(mLibrary, "ZVDK_FindDevices", mFindDevices);
    Bind(mLibrary, "ZVDK_ConnectDevice", mConnectDevice);
    Bind(mLibrary, "ZVDK_DisconnectDevice", mDisconnectDevice);
    Bind(mLibrary, "ZVDK_GetDeviceInfo", mGetDeviceInfo);
    Bind(mLibrary, "ZVDK_SetParamValue", mSetParamValue);
    Bind(mLibrary, "ZVDK_ReleaseAll", mReleaseAll);
}

TesslinkBinding::~TesslinkBinding()
{
    std::lock_guard<std::mutex> hold(gInstancesLock);
    bool last = --gInstances == 0;
    if (!mLibrary)
        return;
    // Every binding holds a load of its own; only the last one lets the library's devices go
    // (their threads and pipes), though the library itself stays mapped.
    if (last && mReleaseAll)
        mReleaseAll();
    FreeLibrary(mLibrary);
    mLibrary = nullptr;
}

int32_t TesslinkBinding::InstanceCount()
{
    std::lock_guard<std::mutex> hold(gInstancesLock);
    return gInstances;
}

int32_t TesslinkBinding::FindDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList)
{
    return mFindDevices ? mFindDevices(productKeys, count, outList) : -1;
}

int32_t TesslinkBinding::ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context)
{
    return mConnectDevice ? mConnectDevice(device, callback, context) : -1;
}

int32_t TesslinkBinding::DisconnectDevice(const VX::Variant* device)
{
    return mDisconnectDevice ? mDisconnectDevice(device) : -1;
}

int32_t TesslinkBinding::GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info, int32_t flags)
{
    return mGetDeviceInfo ? mGetDeviceInfo(device, info, flags) : -1;
}

int32_t TesslinkBinding::SetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                       const VX::Variant* value)
{
    return mSetParamValue ? mSetParamValue(device, descriptor, value) : -1;
}
