/*
 * Implements Win32 events as waitable objects that callers reach through the handle table.
 * Creation checks the signal, applies the initial state and only then inserts the object, so no
 * other thread can see it half set up. Setting and resetting hold a shared reference during the
 * call, so a concurrent CloseHandle cannot free the event under them.
 */
#include "Platform/Core/Events.h"
#include "Platform/Core/EventExport.h"
#include "Platform/Core/EventDescriptor.h"
#include "Platform/Core/Waitable.h"
#include "Platform/Core/WinError.h"

#include <cerrno>
#include <fcntl.h>

namespace Platform
{
namespace
{
class EventObject final : public WaitableObject
{
public:
    explicit EventObject(bool manualReset) : mManualReset(manualReset) {}

    bool Valid() const { return mSignal.Valid(); }
    void Set() { mSignal.Set(); }
    void Reset() { mSignal.Reset(); }

    int SignalDescriptor() const override { return mSignal.Descriptor(); }
    // Manual reset only looks at the signal and leaves it for other waiters; auto reset takes it.
    bool TryAcquire() override { return mManualReset ? mSignal.IsSet() : mSignal.TryConsume(); }
    void GiveBack() override
    {
        // Only auto reset took the signal in TryAcquire, so only it has something to put back.
        if (!mManualReset)
            mSignal.Set();
    }

private:
    EventDescriptor mSignal;
    const bool mManualReset;
};
}
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<Platform::EventObject>(manualReset != FALSE);
    if (!event->Valid())
    {
        Platform::SetLastErrorFromErrno(errno);
        return nullptr;
    }
    if (initialState)
        event->Set();
    return Platform::InsertHandle(std::move(event));
}

BOOL SetEvent(HANDLE handle)
{
    auto event = Platform::ReferenceHandleAs<Platform::EventObject>(handle);
    if (!event)
        return FALSE;
    event->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE handle)
{
    auto event = Platform::ReferenceHandleAs<Platform::EventObject>(handle);
    if (!event)
        return FALSE;
    event->Reset();
    return TRUE;
}

namespace Platform
{
int DuplicateEventDescriptor(HANDLE handle)
{
    auto object = ReferenceHandle(handle);
    auto* event = dynamic_cast<EventObject*>(object.get());
    // `object` keeps the source descriptor open until it is copied. A handle of another kind gives
    // -1 without touching the last error, unlike ReferenceHandleAs.
    return event ? fcntl(event->SignalDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}
}
