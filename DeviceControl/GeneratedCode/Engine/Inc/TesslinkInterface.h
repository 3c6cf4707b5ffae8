#pragma once
// VX::TesslinkInterface: the client library bound at run time. Programs do not link against
// the library; they load it by path and look its fourteen exports up by name. Every operation
// passes its arguments to the export unchanged and returns its result; without the library
// or the export it calls nothing and answers -1 (IsDeviceConnected: false).
//
// Every object loads the library for itself (the loader counts the loads); the process-wide
// count of objects decides that the last one to go calls ZVDK_ReleaseAll first, which ends
// every connection of the process. A binding of a guest in another program's process (the ASIO
// driver, in its host's) ends only the connections it made itself: the program's own, made
// through the library's exports, are not its to end. It neither counts nor calls ZVDK_ReleaseAll. After construction the object only reads its fields, so
// any thread may call it; the library's exports are safe to call from several threads.
#include "Platform/Processes/Modules.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <atomic>

namespace VX
{
class TesslinkInterface
{
public:
    // Loads the library from `path` when it is absolute; an empty or relative path loads
    // nothing (the loader would search for it, or open the program itself).
    enum class Connections
    {
        EndAllWhenLast, // the program's binding
        OwnOnly,        // a guest's: its owner disconnects what it connected
    };
    explicit TesslinkInterface(const StringW& path, Connections connections = Connections::EndAllWhenLast);
    // The last counted object of the process calls ZVDK_ReleaseAll, then unloads the library.
    virtual ~TesslinkInterface();
    TesslinkInterface(const TesslinkInterface&) = delete;
    TesslinkInterface& operator=(const TesslinkInterface&) = delete;

    // Where the installation put the library: the shared driver key's SoftwarePath, "\" and
    // TesslinkLib, joined as they stand; empty unless both values can be read.
    static StringW GetInstalledLibraryPath();
    // The library's file name next to the running program.
    static StringW GetProgramFolderLibraryPath();
    // The program's binding: the installed library, else the one next to the program.
    static StringW GetProgramLibraryPath();
    static int32_t GetInstanceCount() { return sInstanceCount.load(); }

    bool IsLoaded() const { return mModule != nullptr; }

    virtual int32_t FindDevices(const GUID* productKeys, uint32_t count, Variant* devices);
    virtual int32_t FindRemoteDevices(const GUID* productKeys, uint32_t count, Variant* devices, int32_t a1, int32_t a2,
                                      int32_t a3, int32_t a4, int32_t a5, int32_t a6);
    virtual int32_t ConnectDevice(const Variant* device, ZVDK_ParamCallback callback, void* context);
    virtual int32_t RequestParamRanges(const Variant* device, const Variant* ranges);
    virtual int32_t RequestParamValues(const Variant* device, const Variant* descriptors);
    // Requests one parameter (null: the empty list) through ZVDK_RequestParamValues.
    virtual int32_t RequestParamValuesFor(const Variant* device, const ParamDescriptor* descriptor);
    virtual int32_t GetParamRanges(const Variant* device, const Variant* ranges, Variant* values);
    virtual int32_t GetParamValues(const Variant* device, const Variant* descriptors, Variant* values);
    virtual int32_t GetParamValue(const Variant* device, const ParamDescriptor* descriptor, Variant* value);
    virtual int32_t SetParamValue(const Variant* device, const ParamDescriptor* descriptor, const Variant* value);
    virtual int32_t SetParamValues(const Variant* device, const Variant* values);
    // True exactly when the export answers 0.
    virtual bool IsDeviceConnected(const Variant* device, int32_t check, int32_t intervalMs);
    virtual int32_t DisconnectDevice(const Variant* device);
    virtual int32_t GetDeviceInfo(const Variant* device, ZVDK_DeviceInfo* info, int32_t flags);

private:
    void Load(const StringW& path);

    static std::atomic<int32_t> sInstanceCount;

    const Connections mConnections;
    HMODULE mModule = nullptr;
    decltype(&ZVDK_FindDevices) mFindDevices = nullptr;
    decltype(&ZVDK_FindRemoteDevices) mFindRemoteDevices = nullptr;
    decltype(&ZVDK_ConnectDevice) mConnectDevice = nullptr;
    decltype(&ZVDK_RequestParamRanges) mRequestParamRanges = nullptr;
    decltype(&ZVDK_RequestParamValues) mRequestParamValues = nullptr;
    decltype(&ZVDK_GetParamRanges) mGetParamRanges = nullptr;
    decltype(&ZVDK_GetParamValues) mGetParamValues = nullptr;
    decltype(&ZVDK_GetParamValue) mGetParamValue = nullptr;
    decltype(&ZVDK_SetParamValue) mSetParamValue = nullptr;
    decltype(&ZVDK_SetParamValues) mSetParamValues = nullptr;
    decltype(&ZVDK_DisconnectDevice) mDisconnectDevice = nullptr;
    decltype(&ZVDK_IsDeviceConnected) mIsDeviceConnected = nullptr;
    decltype(&ZVDK_GetDeviceInfo) mGetDeviceInfo = nullptr;
    decltype(&ZVDK_ReleaseAll) mReleaseAll = nullptr;
};
}
