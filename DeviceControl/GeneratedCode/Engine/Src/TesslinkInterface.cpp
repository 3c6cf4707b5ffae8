/*
 * Loads the client library at run time and forwards device calls to it through pointers looked up
 * by export name. The path comes from the registry's installation values or, without them, from
 * the program's own folder; the constructor loads it and the destructor lets it go. A forwarding
 * method whose pointer is null gives -1, or false for the connection check, so callers need no
 * test of their own for a library that was not loaded. Objects made with EndAllWhenLast share one
 * count, and the last of them calls the library's release-all export before freeing it.
 */
#include "DeviceControl/GeneratedCode/Engine/Inc/TesslinkInterface.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Processes/Modules.h"
#include "Tesslink/Common/DriverKey.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <algorithm>
#include <vector>

namespace VX
{
// Goes up and down only for objects made with EndAllWhenLast; atomic, so that objects may come and
// go on different threads without losing a count.
std::atomic<int32_t> TesslinkInterface::sInstanceCount{0};

namespace
{
// The library's file name on this platform.
constexpr char16_t kLibraryName[] = u"libTesslink.so";

// False leaves the text as it was. A value that is no string is converted to text rather than
// refused.
bool ReadText(LRegistryKey& key, const char16_t* name, StringW& text)
{
    VariantEx value;
    if (key.GetValue(StringW(name), value) != S_OK)
        return false;
    text = value.GetType() == VariantType::String ? StringW(value.GetStringPtr()) : value.ToString();
    return true;
}

// F is deduced from the member passed in, so the cast takes that pointer's exact type. An export
// the library does not have leaves null there, which the forwarding methods test before they call.
template <class F>
void Bind(HMODULE module, const char* name, F& function)
{
    function = reinterpret_cast<F>(GetProcAddress(module, name));
}
}

TesslinkInterface::TesslinkInterface(const StringW& path, Connections connections) : mConnections(connections)
{
    // The destructor counts down for the same mode, so mConnections must not change during the
    // object's life.
    if (mConnections == Connections::EndAllWhenLast)
        ++sInstanceCount;
    // A relative path would depend on the current folder: it is not loaded, and the object's calls
    // then fail.
    if (!PathIsRelativeW(path.GetString()))
        Load(path);
}

TesslinkInterface::~TesslinkInterface()
{
    // This mode was never counted: it frees its own module and neither touches the count nor calls
    // the release-all export, which would reach beyond its own connections.
    if (mConnections == Connections::OwnOnly)
    {
        if (mModule)
            FreeLibrary(mModule);
        mModule = nullptr;
        return;
    }
    // Counted down before the module is looked at, since an object that loaded nothing was counted
    // too. The decrement and its result are one atomic step, so only one of two objects ending
    // together sees zero.
    bool last = --sInstanceCount == 0;
    if (mModule && last)
    {
        // Must come before FreeLibrary: the function's code lies in the module.
        if (mReleaseAll)
            mReleaseAll();
        FreeLibrary(mModule);
    }
    mModule = nullptr;
}

// Both registry values are needed; when either cannot be read the path is empty, which
// GetProgramLibraryPath takes as the sign to use the program's folder.
StringW TesslinkInterface::GetInstalledLibraryPath()
{
    LRegistryKey key(LRegistryKey::LocalMachine, StringW(Tesslink::kDriverKeyPath), 0);
    StringW folder, name;
    // An empty folder is no installation: it would name a file at the root.
    if (!ReadText(key, u"SoftwarePath", folder) || folder.IsEmpty() || !ReadText(key, u"TesslinkLib", name))
        return StringW();
    folder += StringW(u"\\");
    folder += name;
    return folder;
}

StringW TesslinkInterface::GetProgramFolderLibraryPath()
{
    std::vector<WCHAR> buffer(260);
    DWORD length;
    // A path that does not fit is cut to the buffer, with a length that reaches its end. With 260
    // characters, a length of 259 or more is taken as possibly cut and tried again with 520.
    while ((length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()))) >=
           buffer.size() - 1)
        buffer.resize(buffer.size() * 2);
    StringW program(buffer.data(), static_cast<int32_t>(length));
    // The later of the two separators ends the folder, and the + 1 below keeps it in the path:
    // "/opt/x/panel" gives 6, so Mid takes the 7 characters "/opt/x/" and the library's name
    // follows directly.
    int32_t folderEnd = std::max(program.ReverseFind(u'\\'), program.ReverseFind(u'/'));
    StringW path = program.Mid(0, folderEnd + 1);
    path += StringW(kLibraryName);
    return path;
}

// The choice rests on the registry values alone: an installed path is returned without a look at
// whether a file is there.
StringW TesslinkInterface::GetProgramLibraryPath()
{
    StringW installed = GetInstalledLibraryPath();
    return installed.IsEmpty() ? GetProgramFolderLibraryPath() : installed;
}

void TesslinkInterface::Load(const StringW& path)
{
    // The path comes from the registry's installation values: only a library of root's (or
    // the program's own account's) is loaded, whoever wrote them.
    std::string refusal;
    mModule = Platform::LoadPlacedLibrary(path.GetString(), &refusal);
    if (!refusal.empty())
        OutputDebugStringA(("the client library is not loaded: " + refusal + "\n").c_str());
    // The pointers are bound only to a loaded module; GetProcAddress on a null one could search
    // the program itself.
    if (!mModule)
        return;
    Bind(mModule, "ZVDK_FindDevices", mFindDevices);
    Bind(mModule, "ZVDK_FindRemoteDevices", mFindRemoteDevices);
    Bind(mModule, "ZVDK_ConnectDevice", mConnectDevice);
    Bind(mModule, "ZVDK_RequestParamRanges", mRequestParamRanges);
    Bind(mModule, "ZVDK_RequestParamValues", mRequestParamValues);
    Bind(mModule, "ZVDK_GetParamRanges", mGetParamRanges);
    Bind(mModule, "ZVDK_GetParamValues", mGetParamValues);
    Bind(mModule, "ZVDK_GetParamValue", mGetParamValue);
    Bind(mModule, "ZVDK_SetParamValue", mSetParamValue);
    Bind(mModule, "ZVDK_SetParamValues", mSetParamValues);
    Bind(mModule, "ZVDK_DisconnectDevice", mDisconnectDevice);
    Bind(mModule, "ZVDK_IsDeviceConnected", mIsDeviceConnected);
    Bind(mModule, "ZVDK_GetDeviceInfo", mGetDeviceInfo);
    Bind(mModule, "ZVDK_ReleaseAll", mReleaseAll);
}

int32_t TesslinkInterface::FindDevices(const GUID* productKeys, uint32_t count, Variant* devices)
{
    return mFindDevices ? mFindDevices(productKeys, count, devices) : -1;
}

int32_t TesslinkInterface::FindRemoteDevices(const GUID* productKeys, uint32_t count, Variant* devices, int32_t a1,
                                             int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6)
{
    return mFindRemoteDevices ? mFindRemoteDevices(productKeys, count, devices, a1, a2, a3, a4, a5, a6) : -1;
}

int32_t TesslinkInterface::ConnectDevice(const Variant* device, ZVDK_ParamCallback callback, void* context)
{
    return mConnectDevice ? mConnectDevice(device, callback, context) : -1;
}

int32_t TesslinkInterface::RequestParamRanges(const Variant* device, const Variant* ranges)
{
    return mRequestParamRanges ? mRequestParamRanges(device, ranges) : -1;
}

int32_t TesslinkInterface::RequestParamValues(const Variant* device, const Variant* descriptors)
{
    return mRequestParamValues ? mRequestParamValues(device, descriptors) : -1;
}

// A null descriptor sends an empty list, not a null pointer.
int32_t TesslinkInterface::RequestParamValuesFor(const Variant* device, const ParamDescriptor* descriptor)
{
    ParamDescriptors descriptors;
    if (descriptor)
        descriptors.SetParamDescriptor(*descriptor);
    return RequestParamValues(device, &descriptors);
}

int32_t TesslinkInterface::GetParamRanges(const Variant* device, const Variant* ranges, Variant* values)
{
    return mGetParamRanges ? mGetParamRanges(device, ranges, values) : -1;
}

int32_t TesslinkInterface::GetParamValues(const Variant* device, const Variant* descriptors, Variant* values)
{
    return mGetParamValues ? mGetParamValues(device, descriptors, values) : -1;
}

int32_t TesslinkInterface::GetParamValue(const Variant* device, const ParamDescriptor* descriptor, Variant* value)
{
    return mGetParamValue ? mGetParamValue(device, descriptor, value) : -1;
}

int32_t TesslinkInterface::SetParamValue(const Variant* device, const ParamDescriptor* descriptor, const Variant* value)
{
    return mSetParamValue ? mSetParamValue(device, descriptor, value) : -1;
}

int32_t TesslinkInterface::SetParamValues(const Variant* device, const Variant* values)
{
    return mSetParamValues ? mSetParamValues(device, values) : -1;
}

// The library answers 0 for a connected device; any other answer, or a missing export, reads as
// not connected.
bool TesslinkInterface::IsDeviceConnected(const Variant* device, int32_t check, int32_t intervalMs)
{
    return mIsDeviceConnected && mIsDeviceConnected(device, check, intervalMs) == 0;
}

int32_t TesslinkInterface::DisconnectDevice(const Variant* device)
{
    return mDisconnectDevice ? mDisconnectDevice(device) : -1;
}

int32_t TesslinkInterface::GetDeviceInfo(const Variant* device, ZVDK_DeviceInfo* info, int32_t flags)
{
    return mGetDeviceInfo ? mGetDeviceInfo(device, info, flags) : -1;
}
}
