// Requests down a device stack: dispatch, completion routines on the way back up, cancellation.
#include "tests/Platform/Kernel/KernelTestSupport.h"

#include <string>
#include <vector>

namespace
{
// The callbacks are plain functions that cannot reach the test object, so they log into this
// shared list; SetUp empties it before each test.
std::vector<std::string> calls;

struct Routine
{
    std::string Name;
    NTSTATUS Answer;
};

// One function serves each registration, since the context supplies both the name to log and the
// answer to give. STATUS_MORE_PROCESSING_REQUIRED as the answer stops completion at that routine.
// The device is null for the routine set by the request's allocator, which has no device of its
// own.
NTSTATUS Record(PDEVICE_OBJECT device, PIRP irp, PVOID context)
{
    auto* routine = static_cast<Routine*>(context);
    calls.push_back(routine->Name + (device ? " above a device" : " at the top"));
    return routine->Answer;
}

// Returns the constant instead of reading the status back from the request, because a completion
// routine may already have freed it.
NTSTATUS CompleteAtOnce(PDEVICE_OBJECT, PIRP irp)
{
    irp->IoStatus.Status = STATUS_DEVICE_NOT_READY;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_DEVICE_NOT_READY;
}

PIRP pendingIrp;
NTSTATUS KeepPending(PDEVICE_OBJECT, PIRP irp)
{
    pendingIrp = irp;
    // Belongs together with the STATUS_PENDING returned below; a dispatch routine must do both or
    // neither.
    IoMarkIrpPending(irp);
    // Entered with the cancel spin lock held, hence level 2 in the log. The lock is released with
    // the level saved in CancelIrql before completion, which runs other routines and may free the
    // request.
    IoSetCancelRoutine(irp, [](PDEVICE_OBJECT, PIRP cancelled) {
        calls.push_back("cancel routine at IRQL " + std::to_string(KeGetCurrentIrql()));
        IoReleaseCancelSpinLock(cancelled->CancelIrql);
        cancelled->IoStatus.Status = STATUS_CANCELLED;
        IoCompleteRequest(cancelled, IO_NO_INCREMENT);
    });
    return STATUS_PENDING;
}

class IrpTest : public testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        lowerDriver.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = CompleteAtOnce;
        lowerDriver.MajorFunction[IRP_MJ_DEVICE_CONTROL] = KeepPending;
        lower.DriverObject = &lowerDriver;
        lower.StackSize = 1;
        middle.DriverObject = &middleDriver;
        // One stack location for this device and one for the lower device it forwards to.
        middle.StackSize = 2;
    }

    DRIVER_OBJECT lowerDriver{};
    DRIVER_OBJECT middleDriver{};
    DEVICE_OBJECT lower{};
    DEVICE_OBJECT middle{};
};

TEST_F(IrpTest, CompletionRoutinesRunFromTheLowestUpUntilOneKeepsTheRequest)
{
    Routine top{"top", STATUS_MORE_PROCESSING_REQUIRED};
    Routine below{"middle", STATUS_SUCCESS};
    Routine skipped{"success only", STATUS_SUCCESS};
    // The middle driver forwards to the lower one with a routine of its own.
    middleDriver.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = [](PDEVICE_OBJECT device, PIRP irp) {
        PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
        *next = *IoGetCurrentIrpStackLocation(irp);
        // Must come after the copy: the copied location carries the routine set by the layer
        // above, here "top", and a later copy would overwrite "middle" with it.
        IoSetCompletionRoutine(irp, Record, irp->Tail.Overlay.DriverContext[0], TRUE, TRUE, TRUE);
        return IoCallDriver(static_cast<PDEVICE_OBJECT>(irp->Tail.Overlay.DriverContext[1]), irp);
    };
    PIRP irp = IoAllocateIrp(3, FALSE);
    // The forwarding lambda captures nothing, so its routine and its target device travel inside
    // the request.
    irp->Tail.Overlay.DriverContext[0] = &below;
    irp->Tail.Overlay.DriverContext[1] = &lower;
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    // Because "top" answers STATUS_MORE_PROCESSING_REQUIRED, the request stays with the test,
    // which reuses it and frees it below.
    IoSetCompletionRoutine(irp, Record, &top, TRUE, TRUE, TRUE);
    EXPECT_EQ(IoCallDriver(&middle, irp), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(calls, (std::vector<std::string>{"middle above a device", "top at the top"}));

    // A routine only for success is passed over on an error; a driver without the major
    // function completes the request as invalid.
    calls.clear();
    IoReuseIrp(irp, STATUS_SUCCESS);
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_PNP;
    // The three flags stand for success, error and cancel; an invalid request ends in an error, so
    // the routine stays silent.
    IoSetCompletionRoutine(irp, Record, &skipped, TRUE, FALSE, FALSE);
    EXPECT_EQ(IoCallDriver(&lower, irp), STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(irp->IoStatus.Status, STATUS_INVALID_DEVICE_REQUEST);
    IoFreeIrp(irp);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

TEST_F(IrpTest, CancelRunsTheOwnersRoutineOnceAndABuiltRequestFreesItself)
{
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK status{};
    PIRP irp = IoBuildDeviceIoControlRequest(0x1234, &lower, nullptr, 0, nullptr, 0, FALSE, &done, &status);
    ASSERT_NE(irp, nullptr);
    EXPECT_EQ(IoCallDriver(&lower, irp), STATUS_PENDING);
    // KeepPending has only parked the request, so neither the event nor the status block is
    // touched until the cancel routine completes it.
    EXPECT_EQ(KeReadStateEvent(&done), 0);
    EXPECT_TRUE(IoCancelIrp(pendingIrp));
    EXPECT_EQ(calls, std::vector<std::string>{"cancel routine at IRQL 2"});
    EXPECT_EQ(KeReadStateEvent(&done), 1);
    EXPECT_EQ(status.Status, STATUS_CANCELLED);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0) << "completed to the top, the request is gone";

    PIRP idle = IoAllocateIrp(1, FALSE);
    // No cancel routine is set, so the result is FALSE, yet the Cancel flag is still raised for a
    // later owner to notice.
    EXPECT_FALSE(IoCancelIrp(idle)) << "nobody to tell";
    EXPECT_TRUE(idle->Cancel);
    IoFreeIrp(idle);
}
}
