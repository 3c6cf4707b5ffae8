// Programs' requests on filters: the I/O manager's part. A request becomes an IRP whose
// current stack location names the handle (file object); the library's property and event
// handling runs on it, and the IRP's completion at the top hands the answer back.
#include "Platform/Ks/KsInternal.h"
#include "Platform/Ks/KsRequestDispatch.h"

#include <algorithm>

// A program's request while the library has it, with the request's IRP (one stack location)
// carried inside. Records are kept for reuse once released, so that a steady stream of
// requests allocates neither records nor IRPs.
struct KsOutstandingRequest
{
    std::shared_ptr<KsUserRequest> Request;
    KsFilterState* Filter = nullptr;           // null once completed or forgotten; under requestsLock
    std::atomic<int> References{1};            // the completion's, and a canceller's while it cancels
    KsOutstandingRequest* NextSpare = nullptr; // in the list of records kept; under requestsLock
    alignas(IRP) unsigned char IrpBytes[sizeof(IRP) + sizeof(IO_STACK_LOCATION)];

    PIRP Irp() { return reinterpret_cast<PIRP>(IrpBytes); }
};

namespace
{
std::mutex requestsLock;
std::condition_variable filterIdle;
// Released records kept for the next requests: as many as were ever out at once, up to a
// bound. Under requestsLock.
constexpr size_t kMaxSpareRecords = 16;
KsOutstandingRequest* spareRecords = nullptr;
size_t spareRecordCount = 0;

KsOutstandingRequest* TakeRecord(std::shared_ptr<KsUserRequest> request, KsFilterState* filter)
{
    KsOutstandingRequest* record = nullptr;
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        if ((record = spareRecords) != nullptr)
        {
            spareRecords = record->NextSpare;
            --spareRecordCount;
        }
    }
    if (!record)
        record = new KsOutstandingRequest;
    record->Request = std::move(request);
    record->Filter = filter;
    record->References.store(1, std::memory_order_relaxed);
    return record;
}

void Release(KsOutstandingRequest* record)
{
    if (record->References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    record->Request.reset();
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        if (spareRecordCount < kMaxSpareRecords)
        {
            record->NextSpare = spareRecords;
            spareRecords = record;
            ++spareRecordCount;
            return;
        }
    }
    delete record;
}

void Detach(KsOutstandingRequest* record)
{
    std::lock_guard<std::mutex> guard(requestsLock);
    if (KsFilterState* filter = record->Filter)
    {
        auto& list = filter->Outstanding;
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
        record->Filter = nullptr;
    }
}

// The top of every program's IRP: the answer goes back, and the IRP stays the library's.
NTSTATUS RequestDone(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* record = static_cast<KsOutstandingRequest*>(context);
    Detach(record);
    NTSTATUS status = irp->IoStatus.Status;
    ULONG_PTR information = irp->IoStatus.Information;
    KsUserRequest& request = *record->Request;
    if (status == STATUS_BUFFER_OVERFLOW)
        ; // a size query: the size asked for
    else if (NT_SUCCESS(status))
        information = std::min<ULONG_PTR>(information, request.Output.size());
    else
        information = 0;
    request.Completed(status, information);
    Release(record);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

PIRP BuildIrp(KsUserFile* file, KsUserRequest& request, KsOutstandingRequest* record)
{
    PIRP irp = record->Irp();
    IoInitializeIrp(irp, sizeof record->IrpBytes, 1);
    IoSetCompletionRoutine(irp, RequestDone, record, TRUE, TRUE, TRUE);
    IoSetNextIrpStackLocation(irp);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    stack->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    stack->DeviceObject = &file->Device->Functional;
    stack->FileObject = &file->Object;
    stack->Parameters.DeviceIoControl.IoControlCode = request.ControlCode;
    stack->Parameters.DeviceIoControl.InputBufferLength = static_cast<ULONG>(request.Input.size());
    stack->Parameters.DeviceIoControl.OutputBufferLength = static_cast<ULONG>(request.Output.size());
    stack->Parameters.DeviceIoControl.Type3InputBuffer = reinterpret_cast<PVOID>(request.InputAddress);
    irp->UserBuffer = reinterpret_cast<PVOID>(request.OutputAddress);
    irp->RequestorMode = UserMode;
    irp->AssociatedIrp.SystemBuffer = request.Output.empty() ? nullptr : request.Output.data();
    return irp;
}

NTSTATUS Dispatch(PKSFILTER filter, PIRP irp, KsUserRequest& request)
{
    PVOID input = request.Input.empty() ? nullptr : request.Input.data();
    ULONG inputLength = static_cast<ULONG>(request.Input.size());
    switch (request.ControlCode)
    {
    case IOCTL_KS_PROPERTY:
        return KsDispatchProperty(filter, irp, input, inputLength);
    case IOCTL_KS_ENABLE_EVENT:
        return KsDispatchEnableEvent(filter, irp, input, inputLength);
    case IOCTL_KS_DISABLE_EVENT:
        return KsDispatchDisableEvent(filter, irp, input, inputLength);
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}
}

void KsEnterFilter(KsFilterState* filter)
{
    std::lock_guard<std::mutex> guard(requestsLock);
    ++filter->Active;
}

void KsLeaveFilter(KsFilterState* filter)
{
    std::lock_guard<std::mutex> guard(requestsLock);
    if (--filter->Active == 0)
        filterIdle.notify_all();
}

void KsWaitFilterIdle(KsFilterState* filter)
{
    std::unique_lock<std::mutex> lock(requestsLock);
    filterIdle.wait(lock, [filter] { return filter->Active == 0; });
}

void KsCancelOutstanding(KsFilterState* filter)
{
    std::vector<KsOutstandingRequest*> held;
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        held = filter->Outstanding;
        for (KsOutstandingRequest* record : held)
            record->References.fetch_add(1, std::memory_order_relaxed);
    }
    for (KsOutstandingRequest* record : held)
    {
        IoCancelIrp(record->Irp());
        Release(record);
    }
}

void KsForgetOutstanding(KsFilterState* filter)
{
    // Requests the driver never completed stay with it: should it complete one later, its
    // answer still goes back, but nothing of the freed filter is touched.
    std::lock_guard<std::mutex> guard(requestsLock);
    for (KsOutstandingRequest* record : filter->Outstanding)
        record->Filter = nullptr;
    filter->Outstanding.clear();
}

PKSFILTER KsGetFilterFromIrp(PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    return stack && stack->FileObject ? static_cast<PKSFILTER>(stack->FileObject->FsContext) : nullptr;
}

NTSTATUS KsOpenUserFile(PKSFILTERFACTORY factory, KsUserFile** file)
{
    KsFactoryState* owner = StateOf(factory);
    auto* opened = new KsUserFile;
    opened->Device = owner->Device;
    opened->Object.DeviceObject = &owner->Device->Functional;
    KsReferenceDeviceState(opened->Device);
    KsAcquireDevice(&owner->Device->Public);
    PKSFILTER filter;
    NTSTATUS status = KsCreateFilter(owner, opened, &filter);
    KsReleaseDevice(&owner->Device->Public);
    if (!NT_SUCCESS(status))
    {
        KsReleaseDeviceState(opened->Device);
        delete opened;
        opened = nullptr;
    }
    *file = opened;
    return status;
}

PKSFILTER KsUserFileFilter(KsUserFile* file)
{
    KsAcquireDevice(&file->Device->Public);
    PKSFILTER filter = file->Filter;
    KsReleaseDevice(&file->Device->Public);
    return filter;
}

NTSTATUS KsSubmitUserRequest(KsUserFile* file, std::shared_ptr<KsUserRequest> request, KernelUserProcess* process)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "KsSubmitUserRequest");
    PKSDEVICE device = &file->Device->Public;
    KsAcquireDevice(device);
    PKSFILTER filter = file->Filter;
    if (filter)
        KsEnterFilter(StateOf(filter));
    KsReleaseDevice(device);
    if (!filter)
    {
        request->Completed(STATUS_DEVICE_NOT_CONNECTED, 0);
        return STATUS_DEVICE_NOT_CONNECTED;
    }
    KsFilterState* state = StateOf(filter);
    KsOutstandingRequest* record = TakeRecord(request, state);
    PIRP irp = BuildIrp(file, *request, record);
    {
        std::lock_guard<std::mutex> guard(requestsLock);
        state->Outstanding.push_back(record);
    }
    NTSTATUS status;
    {
        KernelUserProcessScope attached(process);
        status = Dispatch(filter, irp, *request);
    }
    if (status != STATUS_PENDING)
    {
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
    KsLeaveFilter(state);
    return status;
}

void KsCloseUserFile(KsUserFile* file)
{
    PKSDEVICE device = &file->Device->Public;
    KsAcquireDevice(device);
    PKSFILTER filter = file->Filter;
    bool taken = filter && KsTakeFilter(filter);
    KsReleaseDevice(device);
    if (taken)
        KsCloseTakenFilter(filter);
    KsReleaseDeviceState(file->Device);
    delete file;
}
