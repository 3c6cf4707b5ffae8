// The library's entry: the fourteen exports over the one device manager of the process, and
// the library's attach and detach.
#include "Platform/Processes/Modules.h"
#include "Tesslink/Common/DeviceLocal.h"
#include "Tesslink/Common/DeviceManager.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "Tesslink/Common/ServerStart.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/ObjectBase/AtomicRCPtr.h"

#include <cstring>
#include <vector>

namespace
{
// Must stay defined above gLifetime: objects of one source file are constructed in order and
// destroyed in reverse, so the handle exists both when gLifetime attaches and when it detaches.
// Exports take their own reference with Load, which keeps the manager alive for the length of a
// call even if the handle is emptied meanwhile.
VX::AtomicRCPtr<LDeviceManager> gManager{VX::RCPtr<LDeviceManager>(new LDeviceManager())};

BOOL DllMain(HMODULE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
    {
        Tesslink::SetLibraryModule(module);
        // On the attach made by gLifetime the initialiser above has already filled the handle; a
        // manager is created here only when it is found empty.
        if (!gManager.Load())
            gManager.Store(VX::RCPtr<LDeviceManager>(new LDeviceManager()));
    }
    else if (reason == DLL_PROCESS_DETACH)
    {
        // Empty the handle first, so exports racing with the unload answer "no manager"; the
        // manager's destructor then disconnects whatever is still connected. No reader may
        // still run in the library once it is gone.
        gManager.Release();
        LDeviceLocal::JoinRetiredReaders();
    }
    return TRUE;
}

// The loader's calls of DllMain.
struct LibraryLifetime
{
    // This object lies inside the library's own image, so its address is enough to find the module
    // that SetLibraryModule records.
    LibraryLifetime() { DllMain(Platform::ModuleOfAddress(this), DLL_PROCESS_ATTACH, nullptr); }
    ~LibraryLifetime() { DllMain(Platform::ModuleOfAddress(this), DLL_PROCESS_DETACH, nullptr); }
} gLifetime;

bool KeyEquals(const GUID& a, const GUID& b)
{
    // A GUID is 16 bytes without padding, so comparing the raw bytes is the same as comparing the
    // fields.
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Keeps the items of outList whose product key is one of the count keys.
int32_t FilterByProduct(const GUID* productKeys, uint32_t count, VX::Variant* outList)
{
    // No keys means no filter, not an empty result: the list stays as it was found.
    if (count == 0)
        return 0;
    if (!productKeys)
        return E_INVALIDARG;
    std::vector<GUID> keys(productKeys, productKeys + count);
    uint32_t itemCount = outList->GetArraySize();
    std::vector<VX::Variant> kept;
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        VX::Variant item;
        outList->GetArrayElement(i, item);
        GUID key{};
        VX::DeviceIdentifier(item).GetProductGUID(key);
        for (const GUID& wanted : keys)
            if (KeyEquals(key, wanted))
            {
                // Stopping at the first match keeps an item once even when the caller repeats a
                // key, which the count comparison below relies on.
                kept.push_back(item);
                break;
            }
    }
    // Equal counts mean nothing was dropped, so the list is left untouched. With 5 items of which
    // 2 match, it is replaced by those 2 in their original order.
    if (kept.size() != itemCount)
        outList->SetArray(kept.data(), static_cast<uint32_t>(kept.size()));
    return 0;
}
}

ZVDK_EXPORT int32_t ZVDK_FindDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList)
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    // Keys may be null only with a count of 0. Since this is settled before the search, the filter
    // below cannot refuse its arguments.
    if (!outList || (count && !productKeys))
        return E_INVALIDARG;
    int32_t result = manager->FindDevices(outList);
    // Filters whatever the search left in the list, even when it reports a failure; the caller
    // gets the search's status, not the filter's.
    FilterByProduct(productKeys, count, outList);
    return result;
}

// The six unnamed trailing integers are accepted and ignored. Unlike ZVDK_FindDevices, this one
// takes a null outList.
ZVDK_EXPORT int32_t ZVDK_FindRemoteDevices(const GUID* productKeys, uint32_t count, VX::Variant* outList, int32_t,
                                           int32_t, int32_t, int32_t, int32_t, int32_t)
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    // Every remote search answers that none is available; a list, when given, is filtered.
    int32_t result = manager->FindRemoteDevices(outList);
    if (outList)
        FilterByProduct(productKeys, count, outList);
    return result;
}

ZVDK_EXPORT int32_t ZVDK_ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context)
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    // The manager itself takes the device here, without the FindDevice lookup of WithDevice, since
    // connecting cannot require a device that is already held.
    return manager->ConnectDevice(device, callback, context);
}

ZVDK_EXPORT int32_t ZVDK_GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info, int32_t)
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    return manager->GetDeviceInfo(device, info);
}

ZVDK_EXPORT int32_t ZVDK_SetParamValues(const VX::Variant* device, const VX::Variant* paramValues)
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    // A set of several values goes through the manager, whereas ZVDK_SetParamValue goes straight
    // to the held device.
    return manager->SetParamValues(device, paramValues);
}

ZVDK_EXPORT int32_t ZVDK_ReleaseAll()
{
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    // gManager keeps its manager afterwards, so later exports still find one and do not answer
    // ZVDK_NO_MANAGER because of this call.
    return manager->ReleaseAll();
}

namespace
{
// The exports that hand their work to one held device.
template <class Operation>
int32_t WithDevice(const VX::Variant* device, Operation operation)
{
    // Both references, to the manager and to the device, last until the operation has returned, so
    // another thread dropping its own cannot destroy either in the middle of the call.
    VX::RCPtr<LDeviceManager> manager = gManager.Load();
    if (!manager)
        return ZVDK_NO_MANAGER;
    VX::RCPtr<LDeviceBase> held = manager->FindDevice(device);
    // A separate code from the one above lets callers tell a device the manager does not hold from
    // a library that is shutting down.
    if (!held)
        return ZVDK_NOT_HELD;
    return operation(*held);
}
}

ZVDK_EXPORT int32_t ZVDK_DisconnectDevice(const VX::Variant* device)
{
    return WithDevice(device, [](LDeviceBase& held) { return held.Disconnect(); });
}

ZVDK_EXPORT int32_t ZVDK_IsDeviceConnected(const VX::Variant* device, int32_t check, int32_t intervalMs)
{
    return WithDevice(device, [&](LDeviceBase& held) {
        // Any non-zero check counts as true. The interval is passed on as unsigned, so -1 arrives
        // as 4294967295.
        return held.IsConnected(check != 0, static_cast<uint32_t>(intervalMs)) ? ZVDK_OK : ZVDK_NOT_CONNECTED;
    });
}

ZVDK_EXPORT int32_t ZVDK_GetParamRanges(const VX::Variant* device, const VX::Variant* ranges,
                                        VX::Variant* outParamValues)
{
    // The lambdas here and below capture the export's arguments by reference, which holds because
    // WithDevice runs them before it returns and keeps no copy.
    return WithDevice(device, [&](LDeviceBase& held) { return held.GetParamRanges(ranges, outParamValues); });
}

ZVDK_EXPORT int32_t ZVDK_GetParamValues(const VX::Variant* device, const VX::Variant* descriptors,
                                        VX::Variant* outParamValues)
{
    return WithDevice(device, [&](LDeviceBase& held) { return held.GetParamValues(descriptors, outParamValues); });
}

ZVDK_EXPORT int32_t ZVDK_GetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                       VX::Variant* outValue)
{
    return WithDevice(device, [&](LDeviceBase& held) { return held.GetParamValue(descriptor, outValue); });
}

ZVDK_EXPORT int32_t ZVDK_RequestParamRanges(const VX::Variant* device, const VX::Variant* ranges)
{
    // The command tells the receiver which kind of list follows, so it has to match the argument:
    // RangesCommand (-5) for ranges.
    return WithDevice(device, [&](LDeviceBase& held) { return held.Request(RangesCommand, ranges); });
}

ZVDK_EXPORT int32_t ZVDK_RequestParamValues(const VX::Variant* device, const VX::Variant* descriptors)
{
    // Values are asked for by descriptor, hence DescriptorsCommand (-7); ValuesCommand (-6) marks
    // a list that carries the values themselves.
    return WithDevice(device, [&](LDeviceBase& held) { return held.Request(DescriptorsCommand, descriptors); });
}

ZVDK_EXPORT int32_t ZVDK_SetParamValue(const VX::Variant* device, const VX::ParamDescriptor* descriptor,
                                       const VX::Variant* value)
{
    return WithDevice(device, [&](LDeviceBase& held) { return held.SetParamValue(descriptor, value); });
}
