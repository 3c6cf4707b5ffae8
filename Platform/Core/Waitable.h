#pragma once
// What WaitForSingleObject and WaitForMultipleObjects need of a kernel object: a descriptor
// that polls readable while the object is signalled, and the step that takes the signal.
#include "Platform/Core/HandleTable.h"

namespace Platform
{
class WaitableObject : public HandleObject
{
public:
    virtual int SignalDescriptor() const = 0;
    // Called once the descriptor polled readable. Takes the signal where the object has one
    // to take (an auto-reset event); false when another waiter took it first.
    virtual bool TryAcquire() = 0;
    // Returns a signal taken by TryAcquire, for a wait for all objects that could not take
    // every one of them.
    virtual void GiveBack() {}
};
}
