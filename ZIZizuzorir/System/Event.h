#pragma once
// Win32 events for framework code: Event (auto or manual reset), TrafficLight (manual reset:
// stays lit until reset) and LEvent (a counted auto-reset event, shared through handles).
// Every event is unnamed and created not set. Any thread may set it or wait on it.
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"

namespace VX
{
class Event
{
public:
    explicit Event(bool autoReset);
    virtual ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // True when the event could be set.
    bool Set();
    // Takes the signal back if it is set; true when the call worked.
    bool Reset();
    // Waits with time-out 0: true unless that timed out (a failed wait counts as set). On an
    // auto-reset event this takes the signal.
    bool IsSet();
    // The raw wait result: WAIT_OBJECT_0 (0) when signalled, WAIT_TIMEOUT (0x102), or
    // WAIT_FAILED. INFINITE waits without end.
    DWORD Wait(DWORD milliseconds);
    // For waits on several objects at once.
    HANDLE GetHandle() const { return mHandle; }

protected:
    HANDLE mHandle;
};

class TrafficLight : public Event
{
public:
    TrafficLight();
};

class LEvent : public virtual LRefCountedObject
{
public:
    LEvent();

    bool Set() { return mEvent.Set(); }
    bool Reset() { return mEvent.Reset(); }
    bool IsSet() { return mEvent.IsSet(); }
    DWORD Wait(DWORD milliseconds) { return mEvent.Wait(milliseconds); }
    HANDLE GetHandle() const { return mEvent.GetHandle(); }

private:
    Event mEvent;
};
}
