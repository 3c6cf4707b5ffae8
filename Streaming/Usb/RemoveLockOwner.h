#pragma once
// What the USB transport needs of the device that owns it: the remove lock, which every
// request holds while it is with the bus, so that the device is not removed under it.
struct IRemoveLockOwner
{
    // Any IRQL up to DISPATCH_LEVEL. False once removal has begun; each true is balanced by
    // one ReleaseRemoveLock.
    virtual bool AcquireRemoveLock() = 0;
    virtual void ReleaseRemoveLock() = 0;

protected:
    ~IRemoveLockOwner() = default;
};
