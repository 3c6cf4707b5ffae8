#include "Tesshub/ServerApp/KernelEvent.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceIo/DeviceIoControl.h"

LKernelEvent::LKernelEvent(HANDLE filter, const GUID& set) : mEvent{set, 0, KSEVENT_TYPE_ENABLE}, mFilter(filter)
{
    mData.NotificationType = KSEVENTF_EVENT_HANDLE;
    mData.EventHandle.Event = GetHandle();
}

VX::RCPtr<LKernelEvent> LKernelEvent::Register(HANDLE filter, const GUID& set)
{
    VX::RCPtr<LKernelEvent> event(new LKernelEvent(filter, set));
    DWORD returned = 0;
    if (DeviceIoControl(filter, IOCTL_KS_ENABLE_EVENT, &event->mEvent, sizeof event->mEvent, &event->mData,
                        sizeof event->mData, &returned, nullptr))
        event->mRegistered = true;
    else
        OutputDebugStringW(u"Register Kernel event failed!!!\n");
    return event;
}

LKernelEvent::~LKernelEvent()
{
    Unregister();
}

int32_t LKernelEvent::Unregister()
{
    if (!mRegistered)
        return S_FALSE;
    DWORD returned = 0;
    if (!DeviceIoControl(mFilter, IOCTL_KS_DISABLE_EVENT, &mData, sizeof mData, nullptr, 0, &returned, nullptr))
    {
        // Taken as disabled either way: a second try on the same handle meets the same end.
        mRegistered = false;
        // The device unplugged took its events with it: nothing was left to disable.
        if (GetLastError() == ERROR_DEVICE_NOT_CONNECTED)
            return S_FALSE;
        OutputDebugStringW(u"Unregister KernelEvent failed!!!\n");
        return E_FAIL;
    }
    mRegistered = false;
    return S_OK;
}
