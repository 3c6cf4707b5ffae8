/*
 * Carries requests down a stack of drivers and back up again. CurrentLocation and the
 * CurrentStackLocation pointer move together: sending a request lowers both, completing it raises
 * both, and a request no driver holds sits one past its last location. Each location holds the
 * completion routine of the driver above, so completion reads a routine from the location it is
 * leaving. AllocationFlags decide who frees the memory, and one global lock covers cancellation of
 * every request.
 */
#include "Platform/Kernel/Irp.h"

#include "Platform/Kernel/BugCheck.h"
#include "Platform/Kernel/IoObjects.h"
#include "Platform/Base/NtStatus.h"
#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Sync.h"

namespace
{
constexpr ULONG kIrpTag = PoolTag("Irp ");
constexpr ULONG kNoMoreIrpStackLocations = 0x35;
constexpr ULONG kMultipleIrpCompleteRequests = 0x44;

// AllocationFlags.
constexpr UCHAR kFromPool = 0x01;
constexpr UCHAR kBuiltRequest = 0x02; // frees itself once completed to the top

KSPIN_LOCK cancelLock;

PIO_STACK_LOCATION Locations(PIRP irp)
{
    return reinterpret_cast<PIO_STACK_LOCATION>(irp + 1);
}

// Zeroes the header and all locations, then places the request one past the top. With a stackSize
// of 2, CurrentLocation starts at 3 and the first send uses location 2.
void InitializeIrp(PIRP irp, CCHAR stackSize, UCHAR allocationFlags)
{
    RtlZeroMemory(irp, IoSizeOfIrp(stackSize));
    irp->StackCount = stackSize;
    irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
    irp->AllocationFlags = allocationFlags;
    irp->Tail.Overlay.CurrentStackLocation = Locations(irp) + stackSize;
}

PIRP AllocateIrp(CCHAR stackSize, UCHAR allocationFlags)
{
    if (stackSize < 1)
        return nullptr;
    auto* irp = static_cast<PIRP>(ExAllocatePool2(POOL_FLAG_NON_PAGED, IoSizeOfIrp(stackSize), kIrpTag));
    if (irp)
        InitializeIrp(irp, stackSize, allocationFlags);
    return irp;
}

// The cancel bit counts on its own: a cancelled request runs a routine registered only for
// cancellation, whatever its final status.
bool ShouldInvoke(UCHAR control, NTSTATUS status, BOOLEAN cancelled)
{
    return (NT_SUCCESS(status) && (control & SL_INVOKE_ON_SUCCESS)) ||
           (!NT_SUCCESS(status) && (control & SL_INVOKE_ON_ERROR)) || (cancelled && (control & SL_INVOKE_ON_CANCEL));
}
}

USHORT IoSizeOfIrp(CCHAR stackSize)
{
    return static_cast<USHORT>(sizeof(IRP) + stackSize * sizeof(IO_STACK_LOCATION));
}

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN)
{
    return AllocateIrp(stackSize, kFromPool);
}

void IoFreeIrp(PIRP irp)
{
    // Caller-owned memory lacks the pool flag and is left alone, as is null.
    if (irp && (irp->AllocationFlags & kFromPool))
        ExFreePoolWithTag(irp, kIrpTag);
}

void IoReuseIrp(PIRP irp, NTSTATUS status)
{
    // The count and flags are passed by value, so they survive the zeroing of the request they
    // come from.
    InitializeIrp(irp, irp->StackCount, irp->AllocationFlags);
    irp->IoStatus.Status = status;
}

void IoInitializeIrp(PIRP irp, USHORT packetSize, CCHAR stackSize)
{
    if (stackSize < 1 || packetSize < IoSizeOfIrp(stackSize))
        KeBugCheckEx(kNoMoreIrpStackLocations, reinterpret_cast<ULONG_PTR>(irp), packetSize, stackSize, 0);
    InitializeIrp(irp, stackSize, 0);
}

void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel)
{
    // Stored in the location the lower driver will use, so this must come before IoCallDriver
    // makes that location current.
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = 0;
    if (invokeOnSuccess)
        next->Control |= SL_INVOKE_ON_SUCCESS;
    if (invokeOnError)
        next->Control |= SL_INVOKE_ON_ERROR;
    if (invokeOnCancel)
        next->Control |= SL_INVOKE_ON_CANCEL;
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp)
{
    // Location 1 is the lowest, so a request already there cannot go further down. With two
    // locations, CurrentLocation runs 3, 2, 1 and a third send stops here.
    if (irp->CurrentLocation <= 1)
    {
        KeBugCheckEx(kNoMoreIrpStackLocations, reinterpret_cast<ULONG_PTR>(irp), 0, 0, 0);
        return STATUS_INVALID_PARAMETER;
    }
    --irp->CurrentLocation;
    PIO_STACK_LOCATION stack = --irp->Tail.Overlay.CurrentStackLocation;
    // Recorded so that completion and cancel routines can later be given the device that holds the
    // request.
    stack->DeviceObject = deviceObject;
    PDRIVER_DISPATCH dispatch = nullptr;
    if (deviceObject->DriverObject && stack->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION)
        dispatch = deviceObject->DriverObject->MajorFunction[stack->MajorFunction];
    if (!dispatch)
    {
        irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
        irp->IoStatus.Information = 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    return dispatch(deviceObject, irp);
}

void IoCompleteRequest(PIRP irp, CCHAR)
{
    // Above StackCount no driver holds the request, so there is nothing left to complete.
    if (irp->CurrentLocation > irp->StackCount)
    {
        KeBugCheckEx(kMultipleIrpCompleteRequests, reinterpret_cast<ULONG_PTR>(irp), 0, 0, 0);
        return;
    }
    while (irp->CurrentLocation <= irp->StackCount)
    {
        PIO_STACK_LOCATION stack = irp->Tail.Overlay.CurrentStackLocation;
        // Copied out because the location is cleared before the routine runs.
        UCHAR control = stack->Control;
        PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
        PVOID context = stack->Context;
        irp->PendingReturned = (control & SL_PENDING_RETURNED) != 0;
        // Clearing keeps a stale routine or control bit from acting if the location is used again.
        RtlZeroMemory(stack, sizeof *stack);
        ++irp->CurrentLocation;
        ++irp->Tail.Overlay.CurrentStackLocation;
        bool atTop = irp->CurrentLocation > irp->StackCount;
        if (routine && ShouldInvoke(control, irp->IoStatus.Status, __atomic_load_n(&irp->Cancel, __ATOMIC_ACQUIRE)))
        {
            // At the top the pointer is past the last location, so no device can be read there and
            // the creator's routine gets null.
            PDEVICE_OBJECT upper = atTop ? nullptr : irp->Tail.Overlay.CurrentStackLocation->DeviceObject;
            // The routine has taken the request back and may have freed it, so it must not be
            // touched after this answer.
            if (routine(upper, irp, context) == STATUS_MORE_PROCESSING_REQUIRED)
                return;
        }
        else if (irp->PendingReturned && !atTop)
        {
            // With no routine run to pass the pending mark upward, it is copied into the upper
            // driver's location here.
            IoMarkIrpPending(irp);
        }
    }
    if (irp->AllocationFlags & kBuiltRequest)
    {
        if (irp->UserIosb)
            *irp->UserIosb = irp->IoStatus;
        // Fetched before the request is freed. The event is signalled last, so a waiter that wakes
        // finds its status block already filled in.
        KEVENT* event = irp->UserEvent;
        ExFreePoolWithTag(irp, kIrpTag);
        if (event)
            KeSetEvent(event, IO_NO_INCREMENT, FALSE);
    }
}

PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, KEVENT* event, PIO_STATUS_BLOCK ioStatus)
{
    // The target's StackSize gives the request its locations, and both flags together make
    // IoCompleteRequest free it at the top.
    PIRP irp = AllocateIrp(deviceObject->StackSize, kFromPool | kBuiltRequest);
    if (!irp)
        return nullptr;
    irp->UserEvent = event;
    irp->UserIosb = ioStatus;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = internalDeviceIoControl ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    next->Parameters.DeviceIoControl.InputBufferLength = inputBufferLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = outputBufferLength;
    next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
    return irp;
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine)
{
    // The exchange hands a routine to just one caller: whoever gets it back non-null has taken it,
    // and a competing cancel finds null.
    return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_ACQ_REL);
}

BOOLEAN IoCancelIrp(PIRP irp)
{
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // Set even when no routine is found, so the owner can still notice the cancellation by reading
    // Cancel.
    __atomic_store_n(&irp->Cancel, TRUE, __ATOMIC_RELEASE);
    PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    if (!routine)
    {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    // Must be stored before the call, since the routine releases the lock with this level. The
    // request may be completed and gone once the routine returns.
    irp->CancelIrql = irql;
    routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
    return TRUE;
}

void IoAcquireCancelSpinLock(KIRQL* irql)
{
    KeAcquireSpinLock(&cancelLock, irql);
}

void IoReleaseCancelSpinLock(KIRQL irql)
{
    KeReleaseSpinLock(&cancelLock, irql);
}
