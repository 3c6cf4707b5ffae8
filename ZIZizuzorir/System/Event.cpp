/*
 * Wraps an unnamed Win32 event whose handle lives from constructor to destructor; TrafficLight and
 * LEvent only choose the reset mode.
 */
#include "ZIZizuzorir/System/Event.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/Waits.h"

namespace VX
{
// CreateEventW asks for manual reset, the opposite of autoReset, hence the swapped FALSE and TRUE.
Event::Event(bool autoReset) : mHandle(CreateEventW(nullptr, autoReset ? FALSE : TRUE, FALSE, nullptr)) {}

Event::~Event()
{
    if (mHandle)
        CloseHandle(mHandle);
}

bool Event::Set()
{
    return SetEvent(mHandle) != FALSE;
}

bool Event::Reset()
{
    return ResetEvent(mHandle) != FALSE;
}

bool Event::IsSet()
{
    return Wait(0) != WAIT_TIMEOUT;
}

DWORD Event::Wait(DWORD milliseconds)
{
    return WaitForSingleObject(mHandle, milliseconds);
}

TrafficLight::TrafficLight() : Event(false) {}

LEvent::LEvent() : mEvent(true) {}
}
