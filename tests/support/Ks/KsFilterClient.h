#pragma once
// A program's handle on a device interface and the requests a kernel-streaming client makes
// through it (CreateFileW, DeviceIoControl), for tests that play the device control server or
// the ASIO driver at this level. Results are Win32 errors: ERROR_SUCCESS when a call worked.
#include "Platform/DeviceIo/DeviceIoControl.h"

#include <string>

namespace TestSupport
{
class KsFilterClient
{
public:
    KsFilterClient() = default;
    ~KsFilterClient() { Close(); }
    KsFilterClient(const KsFilterClient&) = delete;
    KsFilterClient& operator=(const KsFilterClient&) = delete;

    DWORD Open(const std::u16string& path);
    void Close();
    HANDLE Handle() const { return mHandle; }

    // IOCTL_KS_PROPERTY with any property block (a KSPROPERTY and what follows it); `data` goes
    // in and comes back as the driver left it, *returned the bytes it answered.
    DWORD Request(const void* property, ULONG propertySize, void* data, ULONG dataSize, ULONG* returned = nullptr);
    DWORD Get(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned = nullptr);
    DWORD Set(const GUID& set, ULONG id, const void* data, ULONG size);
    // An indexed item: the index follows the KSPROPERTY (IndexedProperty).
    DWORD GetIndexed(const GUID& set, ULONG id, ULONG index, void* data, ULONG size, ULONG* returned = nullptr);

    template <class T>
    DWORD Get(const GUID& set, ULONG id, T* value)
    {
        return Get(set, id, value, sizeof *value);
    }
    template <class T>
    DWORD Set(const GUID& set, ULONG id, const T& value)
    {
        return Set(set, id, &value, sizeof value);
    }

private:
    HANDLE mHandle = INVALID_HANDLE_VALUE;
};

// An event enabled on a handle: an auto-reset Win32 event and the KSEVENTDATA naming it,
// which stays at one address because disabling names the event by it. Disabled by Disable
// or the destructor (unless the handle went first).
class KsEnabledEvent
{
public:
    KsEnabledEvent(KsFilterClient& filter, const GUID& set, ULONG id);
    ~KsEnabledEvent();
    KsEnabledEvent(const KsEnabledEvent&) = delete;
    KsEnabledEvent& operator=(const KsEnabledEvent&) = delete;

    // Of the enabling request.
    DWORD Error() const { return mError; }
    HANDLE Event() const { return mEvent; }
    // Whether the event was set within `milliseconds`, taking its signal.
    bool Signalled(DWORD milliseconds = 0);
    DWORD Disable();

private:
    KsFilterClient& mFilter;
    HANDLE mEvent;
    KSEVENTDATA mData{};
    bool mEnabled = false;
    DWORD mError;
};
}
