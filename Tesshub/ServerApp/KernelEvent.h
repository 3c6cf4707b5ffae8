#pragma once
// LKernelEvent: one kernel-streaming event enabled on the control filter, signalled through
// its own auto-reset Win32 event. Disabling names the event by the same KSEVENTDATA that
// enabled it, so the object keeps it at one address for its whole life.
#include "Platform/Base/KsCommon.h"
#include "ZIZizuzorir/System/Event.h"

class LKernelEvent : public VX::LEvent
{
public:
    // Enables event 0 of `set` on `filter` (not owned). The object comes back also when the
    // driver refused; it then never fires and the failure went to the debugger output.
    static VX::RCPtr<LKernelEvent> Register(HANDLE filter, const GUID& set);
    // Disables the event unless the filter has gone.
    ~LKernelEvent() override;

    // 0 disabled; 1 not enabled, or gone with the unplugged device; E_FAIL when the driver
    // refused (told to the debugger output). Either way it is not disabled again.
    int32_t Unregister();
    bool IsRegistered() const { return mRegistered; }

private:
    LKernelEvent(HANDLE filter, const GUID& set);

    KSEVENT mEvent;
    KSEVENTDATA mData{};
    HANDLE mFilter;
    bool mRegistered = false;
};
