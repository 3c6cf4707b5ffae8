/*
 * Turns property and event requests on a device handle into DeviceIoControl calls that answer with
 * a Win32 error. The typed getters and setters build a property block and pass through Request,
 * while events use the same helper with their own control codes. An enabled event keeps a
 * reference to its client, so the client object must outlive it, though its handle may be closed
 * earlier.
 */
#include "tests/support/Ks/KsFilterClient.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/Waits.h"
#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"

namespace TestSupport
{
namespace
{
DWORD Control(HANDLE handle, ULONG code, const void* input, ULONG inputSize, void* output, ULONG outputSize,
              ULONG* returned)
{
    // A synchronous DeviceIoControl needs somewhere to put the byte count, even when the caller
    // passes no `returned`.
    DWORD bytes = 0;
    BOOL done = DeviceIoControl(handle, code, const_cast<void*>(input), inputSize, output, outputSize, &bytes, nullptr);
    if (returned)
        *returned = bytes;
    return done ? ERROR_SUCCESS : GetLastError();
}
}

DWORD KsFilterClient::Open(const std::u16string& path)
{
    // Reopening drops the earlier handle first; a failed open leaves the invalid value that Close
    // skips.
    Close();
    mHandle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return mHandle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
}

void KsFilterClient::Close()
{
    if (mHandle != INVALID_HANDLE_VALUE)
        CloseHandle(mHandle);
    mHandle = INVALID_HANDLE_VALUE;
}

DWORD KsFilterClient::Request(const void* property, ULONG propertySize, void* data, ULONG dataSize, ULONG* returned)
{
    return Control(mHandle, IOCTL_KS_PROPERTY, property, propertySize, data, dataSize, returned);
}

DWORD KsFilterClient::Get(const GUID& set, ULONG id, void* data, ULONG size, ULONG* returned)
{
    KSPROPERTY property = {set, id, KSPROPERTY_TYPE_GET};
    return Request(&property, sizeof property, data, size, returned);
}

DWORD KsFilterClient::Set(const GUID& set, ULONG id, const void* data, ULONG size)
{
    KSPROPERTY property = {set, id, KSPROPERTY_TYPE_SET};
    return Request(&property, sizeof property, const_cast<void*>(data), size);
}

DWORD KsFilterClient::GetIndexed(const GUID& set, ULONG id, ULONG index, void* data, ULONG size, ULONG* returned)
{
    IndexedProperty property = {{set, id, KSPROPERTY_TYPE_GET}, index, 0};
    return Request(&property, sizeof property, data, size, returned);
}

KsEnabledEvent::KsEnabledEvent(KsFilterClient& filter, const GUID& set, ULONG id)
    : mFilter(filter), mEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    KSEVENT event = {set, id, KSEVENT_TYPE_ENABLE};
    mData.NotificationType = KSEVENTF_EVENT_HANDLE;
    mData.EventHandle.Event = mEvent;
    // Enabling passes the event data in the output buffer's place, whereas Disable passes the same
    // block as input.
    mError = Control(filter.Handle(), IOCTL_KS_ENABLE_EVENT, &event, sizeof event, &mData, sizeof mData, nullptr);
    mEnabled = mError == ERROR_SUCCESS;
}

KsEnabledEvent::~KsEnabledEvent()
{
    // Disabling comes before CloseHandle, so the driver is not left with an enabled event whose
    // handle is gone.
    if (mFilter.Handle() != INVALID_HANDLE_VALUE)
        Disable();
    CloseHandle(mEvent);
}

bool KsEnabledEvent::Signalled(DWORD milliseconds)
{
    return WaitForSingleObject(mEvent, milliseconds) == WAIT_OBJECT_0;
}

DWORD KsEnabledEvent::Disable()
{
    if (!mEnabled)
        return ERROR_SUCCESS;
    // Cleared before the request, so a disable that fails is not repeated by the destructor.
    mEnabled = false;
    return Control(mFilter.Handle(), IOCTL_KS_DISABLE_EVENT, &mData, sizeof mData, nullptr, 0, nullptr);
}
}
