// Programs' handles on pins: the I/O manager's part. A frame a program reads or writes is locked
// in the program's own memory for as long as the pin holds it, as the kernel locks a stream
// request's buffer.
#include "Platform/Ks/KsPinInternal.h"
#include "Platform/Kernel/Mdl.h"
#include "Platform/Kernel/StructuredExceptions.h"

#include <algorithm>
#include <cstring>

namespace
{
bool Listed(KsFilterState* filter)
{
    const auto& filters = filter->Factory->Filters;
    return std::find(filters.begin(), filters.end(), &filter->Public) != filters.end();
}

// The pin of the handle, counted as a dispatch on its filter so that the filter's close waits
// for it; null once the pin or its filter is closing.
PKSPIN EnterPin(KsUserPin* user)
{
    KsAcquireDevice(&user->Device->Public);
    PKSPIN pin = user->Pin;
    if (pin && Listed(StateOf(pin)->Filter))
        KsEnterFilter(StateOf(pin)->Filter);
    else
        pin = nullptr;
    KsReleaseDevice(&user->Device->Public);
    return pin;
}

// One frame of a program's read or write.
class UserFrame final : public KsFrame
{
public:
    UserFrame(std::shared_ptr<KsUserRequest> request, PVOID programData, PMDL mdl)
        : mRequest(std::move(request)), mProgramData(programData), mMdl(mdl)
    {
    }
    // Unlocks the program's memory and answers the header with the program's own address.
    void Completed(NTSTATUS status) override
    {
        if (mMdl)
        {
            MmUnlockPages(mMdl);
            IoFreeMdl(mMdl);
            mMdl = nullptr;
        }
        KSSTREAM_HEADER answer = Header;
        answer.Data = mProgramData;
        std::memcpy(mRequest->Output.data(), &answer, sizeof answer);
        mRequest->Completed(status, sizeof answer);
    }

private:
    std::shared_ptr<KsUserRequest> mRequest;
    PVOID mProgramData;
    PMDL mMdl;
};

NTSTATUS SubmitFrame(PKSPIN pin, const std::shared_ptr<KsUserRequest>& request)
{
    bool write = request->ControlCode == IOCTL_KS_WRITE_STREAM;
    if (pin->DataFlow != (write ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT))
        return STATUS_INVALID_DEVICE_REQUEST;
    // One frame per request.
    if (request->Output.size() != sizeof(KSSTREAM_HEADER))
        return STATUS_INVALID_BUFFER_SIZE;
    KSSTREAM_HEADER header;
    std::memcpy(&header, request->Output.data(), sizeof header);
    if (header.Size != sizeof header || header.DataUsed > header.FrameExtent)
        return STATUS_INVALID_BUFFER_SIZE;
    // Judged before the program's memory is locked for it. A handle's requests come one at a
    // time, so its queue grows only here.
    if (KsPinQueuedFrames(pin) >= kMostQueuedFrames)
        return STATUS_INSUFFICIENT_RESOURCES;
    PMDL mdl = nullptr;
    PVOID system = nullptr;
    if (header.FrameExtent)
    {
        mdl = IoAllocateMdl(header.Data, header.FrameExtent, FALSE, FALSE, nullptr);
        if (!mdl)
            return STATUS_INSUFFICIENT_RESOURCES;
        NTSTATUS probed = KernelTry([&] { MmProbeAndLockPages(mdl, UserMode, write ? IoReadAccess : IoWriteAccess); });
        if (!NT_SUCCESS(probed))
        {
            IoFreeMdl(mdl);
            return probed;
        }
        system = MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority);
    }
    auto frame = std::make_shared<UserFrame>(request, header.Data, mdl);
    frame->Header = header;
    frame->Header.Data = system;
    NTSTATUS status = KsPinSubmitFrame(pin, frame);
    if (status != STATUS_PENDING && mdl)
    {
        // Refused: the frame never reached the queue and completes nothing.
        MmUnlockPages(mdl);
        IoFreeMdl(mdl);
    }
    return status;
}

NTSTATUS Dispatch(PKSPIN pin, const std::shared_ptr<KsUserRequest>& request)
{
    switch (request->ControlCode)
    {
    case IOCTL_KS_PROPERTY:
    {
        ULONG_PTR information = 0;
        NTSTATUS status = KsPinProperty(pin, request->Input.data(), static_cast<ULONG>(request->Input.size()),
                                        request->Output.empty() ? nullptr : request->Output.data(),
                                        static_cast<ULONG>(request->Output.size()), &information);
        request->Completed(status, information);
        return status;
    }
    case IOCTL_KS_WRITE_STREAM:
    case IOCTL_KS_READ_STREAM:
    {
        NTSTATUS status = SubmitFrame(pin, request);
        if (status != STATUS_PENDING)
            request->Completed(status, 0);
        return status;
    }
    case IOCTL_KS_RESET_STATE:
    {
        NTSTATUS status = STATUS_INVALID_BUFFER_SIZE;
        if (request->Input.size() == sizeof(KSRESET))
        {
            KSRESET reset;
            std::memcpy(&reset, request->Input.data(), sizeof reset);
            status = reset == KSRESET_BEGIN || reset == KSRESET_END ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
            if (reset == KSRESET_BEGIN)
                KsPinReset(pin);
        }
        request->Completed(status, 0);
        return status;
    }
    default:
        request->Completed(STATUS_INVALID_DEVICE_REQUEST, 0);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}
}

void KsDetachUserPinLocked(KsPinState* pin)
{
    if (pin->User)
    {
        pin->User->Pin = nullptr;
        pin->User = nullptr;
    }
}

NTSTATUS KsOpenUserPin(KsUserFile* file, const void* connect, ULONG length, KsUserPin** opened)
{
    *opened = nullptr;
    PKSFILTER filter = KsUserFileFilter(file);
    if (!filter)
        return STATUS_DEVICE_NOT_CONNECTED;
    KsFilterState* owner = StateOf(filter);
    KsDeviceState* device = owner->Device;
    // The filter's handle is the caller's, so the filter stays while its own requests run; the
    // pin is counted on it until the handle knows the pin.
    KsAcquireDevice(&device->Public);
    bool listed = Listed(owner);
    if (listed)
        KsEnterFilter(owner);
    KsReleaseDevice(&device->Public);
    if (!listed)
        return STATUS_DEVICE_NOT_CONNECTED;
    PKSPIN pin;
    NTSTATUS status = KsOpenPin(filter, static_cast<const KSPIN_CONNECT*>(connect), length, &pin);
    if (NT_SUCCESS(status))
    {
        auto* user = new KsUserPin;
        user->Device = device;
        KsReferenceDeviceState(device);
        KsAcquireDevice(&device->Public);
        user->Pin = pin;
        StateOf(pin)->User = user;
        KsReleaseDevice(&device->Public);
        *opened = user;
    }
    KsLeaveFilter(owner);
    return status;
}

NTSTATUS KsSubmitPinRequest(KsUserPin* user, std::shared_ptr<KsUserRequest> request, KernelUserProcess* process)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsSubmitPinRequest");
    PKSPIN pin = EnterPin(user);
    if (!pin)
    {
        request->Completed(STATUS_DEVICE_NOT_CONNECTED, 0);
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    KsFilterState* filter = StateOf(pin)->Filter;
    NTSTATUS status;
    {
        KernelUserProcessScope attached(process);
        status = Dispatch(pin, request);
    }
    KsLeaveFilter(filter);
    return status;
}

bool KsUserPinClosing(KsUserPin* user)
{
    KsAcquireDevice(&user->Device->Public);
    const bool closing = !user->Pin || !Listed(StateOf(user->Pin)->Filter);
    KsReleaseDevice(&user->Device->Public);
    return closing;
}

void KsCloseUserPin(KsUserPin* user)
{
    PKSPIN pin = EnterPin(user);
    if (pin)
    {
        KsFilterState* filter = StateOf(pin)->Filter;
        KsClosePin(pin);
        KsLeaveFilter(filter);
    }
    // A filter being closed is no longer entered, but may not have reached its pins yet: the
    // pin must stop pointing here before this is freed.
    KsAcquireDevice(&user->Device->Public);
    if (user->Pin)
        KsDetachUserPinLocked(StateOf(user->Pin));
    KsReleaseDevice(&user->Device->Public);
    KsReleaseDeviceState(user->Device);
    delete user;
}
