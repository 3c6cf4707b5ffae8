/*
 * Plays both ends of a device request inside the test process. Property wraps its arguments in a
 * KSPROPERTY and goes through Submit, which copies both buffers into a RecordingRequest and passes
 * it to KsSubmitUserRequest. The result comes back through Completed into the shared Answer that
 * Submit returned.
 */
#include "tests/Platform/Ks/KsRequestSupport.h"

#include "Platform/Core/EventExport.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "tests/Platform/Ks/TestFilter.h"

#include <cstring>

namespace KsTest
{
int LocalProcess::EventDescriptor(ULONG64 handle)
{
    return Platform::DuplicateEventDescriptor(reinterpret_cast<HANDLE>(handle));
}

bool LocalProcess::FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range)
{
    Platform::SharedMemoryRange found;
    // On failure `range` is left untouched.
    if (!Platform::FindSharedMemory(address, length, &found))
        return false;
    range->Descriptor = found.Descriptor;
    range->Offset = found.Offset;
    range->Writable = found.Writable;
    return true;
}

void RecordingRequest::Completed(NTSTATUS status, ULONG_PTR information)
{
    std::lock_guard<std::mutex> guard(mAnswer->Lock);
    // Counting, not just flagging, lets a test see a second completion; a request still pending
    // shows 0 and STATUS_PENDING.
    ++mAnswer->Completions;
    mAnswer->Status = status;
    mAnswer->Information = information;
    mAnswer->Output = Output;
}

std::shared_ptr<Answer> Submit(KsUserFile* file, ULONG code, const void* input, ULONG inputLength, void* output,
                               ULONG outputLength)
{
    // Static because a pending request can outlive this call.
    static LocalProcess process;
    auto answer = std::make_shared<Answer>();
    auto request = std::make_shared<RecordingRequest>(answer);
    request->ControlCode = code;
    auto* in = static_cast<const BYTE*>(input);
    auto* out = static_cast<BYTE*>(output);
    request->Input.assign(in, in + inputLength);
    request->Output.assign(out, out + outputLength);
    request->InputAddress = reinterpret_cast<ULONG64>(input);
    request->OutputAddress = reinterpret_cast<ULONG64>(output);
    // Fill every field before this call, since completion may happen inside it.
    KsSubmitUserRequest(file, request, &process);
    return answer;
}

std::shared_ptr<Answer> Property(KsUserFile* file, ULONG id, ULONG flags, void* data, ULONG dataLength, const GUID* set)
{
    KSPROPERTY property = {set ? *set : TestPropertySetId, id, flags};
    return Submit(file, IOCTL_KS_PROPERTY, &property, sizeof property, data, dataLength);
}
}
