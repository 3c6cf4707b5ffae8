#pragma once
// I/O request packets as drivers pass them down a device stack: a request carries one stack
// location per driver below its creator; IoCallDriver hands it to the next driver's dispatch
// routine and IoCompleteRequest walks it back up through the completion routines. Cancellation
// goes through the cancel routine the current owner set, under the one cancel spin lock.
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/ListEntry.h"

using CCHAR = CHAR;

struct DEVICE_OBJECT;
struct FILE_OBJECT;
struct KEVENT;
struct IRP;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
using PFILE_OBJECT = FILE_OBJECT*;
using PIRP = IRP*;

struct IO_STATUS_BLOCK
{
    NTSTATUS Status;
    ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

// Major functions (the index into a driver's dispatch table) and the minor ones used here.
constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
constexpr UCHAR IRP_MJ_POWER = 0x16;
constexpr UCHAR IRP_MJ_PNP = 0x1B;
constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;
constexpr UCHAR IRP_MN_QUERY_INTERFACE = 0x08;

// Stack location Control bits.
constexpr UCHAR SL_PENDING_RETURNED = 0x01;
constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID context);
using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT deviceObject, PIRP irp);
using PDRIVER_DISPATCH = NTSTATUS (*)(PDEVICE_OBJECT deviceObject, PIRP irp);

// The head of a bus or driver interface handed out by IRP_MN_QUERY_INTERFACE.
using PINTERFACE_REFERENCE = void (*)(PVOID context);
using PINTERFACE_DEREFERENCE = void (*)(PVOID context);
struct INTERFACE
{
    USHORT Size;
    USHORT Version;
    PVOID Context;
    PINTERFACE_REFERENCE InterfaceReference;
    PINTERFACE_DEREFERENCE InterfaceDereference;
};
using PINTERFACE = INTERFACE*;

struct IO_STACK_LOCATION
{
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    // Laid out as a 64-bit kernel does, so that Others.Argument1 (an internal request's
    // argument) and DeviceIoControl.IoControlCode can be set side by side.
    union
    {
        struct
        {
            ULONG OutputBufferLength;
            alignas(8) ULONG InputBufferLength;
            alignas(8) ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct
        {
            const GUID* InterfaceType;
            USHORT Size;
            USHORT Version;
            PINTERFACE Interface;
            PVOID InterfaceSpecificData;
        } QueryInterface;
        struct
        {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
    PFILE_OBJECT FileObject; // the open handle a user's request came through
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    PVOID Context;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

// A request. Those made by IoAllocateIrp and IoBuildDeviceIoControlRequest carry their stack
// locations right behind them; one made on the stack (IRP irp{}) has none and only carries a
// status, as the host's Plug and Play calls pass it.
struct IRP
{
    IO_STATUS_BLOCK IoStatus;
    CHAR StackCount;
    CHAR CurrentLocation; // StackCount + 1 while no driver has it
    BOOLEAN PendingReturned;
    BOOLEAN Cancel;
    KIRQL CancelIrql;
    UCHAR AllocationFlags;         // who frees it (Irp.cpp)
    PDRIVER_CANCEL CancelRoutine;  // exchanged atomically (IoSetCancelRoutine)
    KPROCESSOR_MODE RequestorMode; // UserMode for a request from a program
    PVOID UserBuffer;              // a program's request: where its output buffer is (its address)
    PIO_STATUS_BLOCK UserIosb;     // built requests: the caller's status block
    KEVENT* UserEvent;             // built requests: signalled once completed
    union
    {
        PVOID SystemBuffer; // a user's request: the library's copy of its data
    } AssociatedIrp;
    struct
    {
        struct
        {
            PVOID DriverContext[4]; // free for the driver that owns the request now
            LIST_ENTRY ListEntry;   // free for the driver to queue the request it owns
            PIO_STACK_LOCATION CurrentStackLocation;
        } Overlay;
    } Tail;
};

// Bytes of a request with `stackSize` locations.
USHORT IoSizeOfIrp(CCHAR stackSize);
// Non-paged, zero-filled; null when the pool is exhausted. Free with IoFreeIrp. Any IRQL up to
// DISPATCH_LEVEL.
PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(PIRP irp);
// Makes a completed request of IoAllocateIrp ready to be sent again, with `status`.
void IoReuseIrp(PIRP irp, NTSTATUS status);
// Makes the caller's `packetSize` bytes at `irp` (at least IoSizeOfIrp(stackSize)) a fresh
// request with `stackSize` locations; the memory stays the caller's (IoFreeIrp leaves it).
void IoInitializeIrp(PIRP irp, USHORT packetSize, CCHAR stackSize);

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp)
{
    return irp->Tail.Overlay.CurrentStackLocation;
}
inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp)
{
    return irp->Tail.Overlay.CurrentStackLocation - 1;
}
// Makes the next stack location the current one without calling a driver: the creator of a
// request that it dispatches itself uses it once it has set its own completion routine.
inline void IoSetNextIrpStackLocation(PIRP irp)
{
    --irp->CurrentLocation;
    --irp->Tail.Overlay.CurrentStackLocation;
}
inline void IoMarkIrpPending(PIRP irp)
{
    IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED;
}
// Sets the routine that runs when the next lower driver completes the request.
void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel);

// Passes the request to the driver of `deviceObject`: its next stack location becomes the
// current one and the driver's dispatch routine for that major function runs; a driver without
// one completes it with STATUS_INVALID_DEVICE_REQUEST. Returns the dispatch routine's answer.
NTSTATUS IoCallDriver(PDEVICE_OBJECT deviceObject, PIRP irp);
// Completes the request: the completion routines of the drivers above run from the lowest up,
// at the caller's IRQL, until one answers STATUS_MORE_PROCESSING_REQUIRED. A built request that
// reaches the top sets its status block and event and is freed.
void IoCompleteRequest(PIRP irp, CCHAR priorityBoost);

// Builds an (internal) device-control request for `deviceObject`. Once completed, the status
// lands in `ioStatus`, `event` is signalled and the request frees itself.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT deviceObject, PVOID inputBuffer,
                                   ULONG inputBufferLength, PVOID outputBuffer, ULONG outputBufferLength,
                                   BOOLEAN internalDeviceIoControl, KEVENT* event, PIO_STATUS_BLOCK ioStatus);

// Cancellation. The owner of a pending request sets a cancel routine; IoCancelIrp marks the
// request cancelled and calls that routine with the cancel spin lock held, which the routine
// releases with IoReleaseCancelSpinLock(irp->CancelIrql). Answers whether a routine was called.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine);
BOOLEAN IoCancelIrp(PIRP irp);
void IoAcquireCancelSpinLock(KIRQL* irql);
void IoReleaseCancelSpinLock(KIRQL irql);
