// What a driver reaches in the requesting program: its events by handle and its memory by
// address, through the program attached to the thread (here this process, through a double
// that answers from its own handle table and shared memory, or one that lies).
#include "Platform/Kernel/Wdm.h"
#include "Platform/Kernel/UserProcess.h"
#include "Platform/Core/EventExport.h"
#include "Platform/Core/Events.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/Waits.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
// Plays the attached program for the kernel side by looking up handles and addresses in this very
// process. Memory is answered as a descriptor with an offset, not as a pointer, so the kernel side
// can map it again at an address of its own; the first UserMemory test relies on those two
// addresses being different.
class ThisProcess : public KernelUserProcess
{
public:
    int EventDescriptor(ULONG64 handle) override
    {
        // The last test closes the program's handle while the driver still holds the event and
        // goes on signalling it, so what is handed over here must not depend on that handle
        // staying open.
        return Platform::DuplicateEventDescriptor(reinterpret_cast<HANDLE>(handle));
    }
    bool FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range) override
    {
        // The lookup takes the length as well as the address: a range that begins inside a block
        // but runs past its end has to be refused as a whole, not cut short.
        Platform::SharedMemoryRange found;
        if (!Platform::FindSharedMemory(address, length, &found))
            return false;
        *range = {found.Descriptor, found.Offset, found.Writable};
        return true;
    }
};

// Answers with memory that could shrink under the driver's mapping, or is too short for the range.
class LyingProcess : public ThisProcess
{
public:
    // The offset picks the lie. With 0 a 16-byte range fits the 4096 bytes, so its bounds give no
    // ground for refusal; with 8192 it begins after the memory has ended.
    explicit LyingProcess(ULONG64 offset) : mOffset(offset) {}
    bool FindMemory(ULONG64, ULONG64, MemoryRange* range) override
    {
        // Without MFD_ALLOW_SEALING no seal can be added to a memfd, so nothing can promise that
        // its size stays as it is. Touching a mapped page that a truncation has taken away raises
        // SIGBUS.
        int fd = memfd_create("lie", MFD_CLOEXEC);
        if (ftruncate(fd, 4096) != 0)
            return false;
        *range = {fd, mOffset, true};
        return true;
    }

private:
    ULONG64 mOffset;
};

// Locks [address, address + length) as a driver does; answers what the probe raised.
NTSTATUS Lock(PVOID address, ULONG length, LOCK_OPERATION operation, KPROCESSOR_MODE mode, PMDL* locked)
{
    // The descriptor merely notes address and length at this point; the range is checked when it
    // is probed.
    PMDL mdl = IoAllocateMdl(address, length, FALSE, FALSE, nullptr);
    // MmProbeAndLockPages returns nothing and reports a bad range by raising, so KernelTry is what
    // turns the outcome into a status.
    NTSTATUS status = KernelTry([&] { MmProbeAndLockPages(mdl, mode, operation); });
    if (!NT_SUCCESS(status))
    {
        // A failed probe has locked no pages, so the descriptor is freed without MmUnlockPages.
        // Callers get null in that case and must not call Unlock.
        IoFreeMdl(mdl);
        mdl = nullptr;
    }
    *locked = mdl;
    return status;
}

// Undoes a successful Lock. The pages are unlocked first because the descriptor that names them is
// gone after IoFreeMdl.
void Unlock(PMDL mdl)
{
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
}

TEST(KernelTry, CatchesWhatTheBodyRaisesAtTheInnermostLevel)
{
    EXPECT_EQ(KernelTry([] {}), STATUS_SUCCESS);
    NTSTATUS inner = STATUS_SUCCESS;
    NTSTATUS outer = KernelTry([&] {
        // The inner raise ends just the inner body. The outer body carries on with the next line
        // and raises a different status, so the two results show which level caught what.
        inner = KernelTry([] { ExRaiseStatus(STATUS_ACCESS_VIOLATION); });
        ExRaiseStatus(STATUS_INVALID_PARAMETER);
    });
    EXPECT_EQ(inner, STATUS_ACCESS_VIOLATION);
    EXPECT_EQ(outer, STATUS_INVALID_PARAMETER);
    // Raised outside any KernelTry, the status has no one to catch it and ends the process.
    // EXPECT_DEATH runs the statement in a child process, so the test itself survives.
    EXPECT_DEATH(ExRaiseStatus(STATUS_ACCESS_VIOLATION), "unhandled exception 0xC0000005");
}

TEST(UserMemory, OnlyTheRequestersSharedMemoryLocksAndIsSharedInPlace)
{
    ThisProcess process;
    KernelUserProcessScope attached(&process);
    auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, 3 * 4096, MEM_COMMIT, PAGE_READWRITE));
    auto* readOnly = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READONLY));
    ASSERT_TRUE(block && readOnly);

    PMDL mdl;
    // Bytes 4000 to 4199 of the block: 96 of them lie in the first page and 104 in the second.
    ASSERT_EQ(Lock(block + 4000, 200, IoWriteAccess, UserMode, &mdl), STATUS_SUCCESS) << "across a page boundary";
    auto* system = static_cast<BYTE*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system, block + 4000) << "the host's own mapping";
    // One write goes through each address and is read back through the other. Offset 199 of the
    // system mapping is block[4199], the last byte locked, so both pages are shown to be shared
    // and not copied.
    system[0] = 0x11;
    block[4199] = 0x22;
    EXPECT_EQ(block[4000], 0x11);
    EXPECT_EQ(system[199], 0x22);
    EXPECT_EQ(MmGetMdlByteCount(mdl), 200u);
    EXPECT_EQ(MmGetMdlVirtualAddress(mdl), block + 4000);
    Unlock(mdl);

    BYTE onTheStack[16];
    struct Case
    {
        const char* what;
        PVOID address;
        ULONG length;
        LOCK_OPERATION operation;
        NTSTATUS expected;
    };
    // Each range is judged by its bounds and by the access asked for. The block holds 12288 bytes,
    // and 8192 + 4097 = 12289 is one too many. The wrapping address lies 11 below 2^64, so adding
    // 100 gives 89, an end that is smaller than its start and would slip through a plain
    // comparison of ends.
    const Case cases[] = {
        {"the whole block", block, 3 * 4096, IoModifyAccess, STATUS_SUCCESS},
        {"beyond the block's end", block + 2 * 4096, 4097, IoReadAccess, STATUS_ACCESS_VIOLATION},
        {"memory that is not shared", onTheStack, sizeof onTheStack, IoReadAccess, STATUS_ACCESS_VIOLATION},
        {"read-only memory read", readOnly, 4096, IoReadAccess, STATUS_SUCCESS},
        {"read-only memory written", readOnly, 4096, IoWriteAccess, STATUS_ACCESS_VIOLATION},
        {"an address that wraps", reinterpret_cast<PVOID>(~ULONG_PTR{0} - 10), 100, IoReadAccess,
         STATUS_ACCESS_VIOLATION},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Lock(c.address, c.length, c.operation, UserMode, &mdl), c.expected) << c.what;
        // Lock leaves null here when the probe was refused, so the pages are given back just for
        // the cases that succeeded.
        if (mdl)
            Unlock(mdl);
    }
    VirtualFree(block, 0, MEM_RELEASE);
    // The pointer serves as a mere number here and is not dereferenced; its range no longer
    // belongs to any shared block.
    EXPECT_EQ(Lock(block, 16, IoReadAccess, UserMode, &mdl), STATUS_ACCESS_VIOLATION) << "freed";
    VirtualFree(readOnly, 0, MEM_RELEASE);
    // Counts descriptors by their pool tag, which covers those of the refused probes too.
    EXPECT_EQ(KernelPoolOutstanding(PoolTag("Mdl ")), 0);
}

TEST(UserMemory, ProbingIsRefusedWithoutARequesterOrAgainstItsWrongAnswers)
{
    auto* block = static_cast<BYTE*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE));
    PMDL mdl;
    EXPECT_EQ(Lock(block, 16, IoReadAccess, UserMode, &mdl), STATUS_ACCESS_VIOLATION) << "no program attached";
    {
        // The process object is declared before the scope that attaches it, so it is destroyed
        // after the scope has ended.
        LyingProcess unsealed(0);
        KernelUserProcessScope attached(&unsealed);
        EXPECT_EQ(Lock(block, 16, IoReadAccess, UserMode, &mdl), STATUS_ACCESS_VIOLATION)
            << "memory the program could shrink under the mapping";
    }
    {
        LyingProcess beyond(8192);
        KernelUserProcessScope attached(&beyond);
        EXPECT_EQ(Lock(block, 16, IoReadAccess, UserMode, &mdl), STATUS_ACCESS_VIOLATION) << "past the memory's end";
    }
    BYTE host[32];
    // No program is attached at this point, and KernelMode does not need one: an ordinary stack
    // buffer locks, although the same kind of memory is refused for UserMode.
    ASSERT_EQ(Lock(host, sizeof host, IoWriteAccess, KernelMode, &mdl), STATUS_SUCCESS);
    EXPECT_EQ(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority), host) << "kernel memory is its own address";
    Unlock(mdl);
    VirtualFree(block, 0, MEM_RELEASE);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}

TEST(UserEvents, AReferencedEventSignalsTheProgramsEventUntilDereferenced)
{
    ThisProcess process;
    // A manual-reset event, so the successful wait further down does not consume the signal and
    // KeReadStateEvent can still read 1 after it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    PVOID object = nullptr;
    EXPECT_EQ(ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
              STATUS_INVALID_HANDLE)
        << "no program attached";
    {
        KernelUserProcessScope attached(&process);
        EXPECT_EQ(ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(0x7FFFFFFC), EVENT_MODIFY_STATE,
                                            *ExEventObjectType, UserMode, &object, nullptr),
                  STATUS_INVALID_HANDLE);
        // A user-mode reference has to name the expected type. Null is refused even though the
        // handle is a valid event.
        EXPECT_EQ(ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, nullptr, UserMode, &object, nullptr),
                  STATUS_OBJECT_TYPE_MISMATCH);
        ASSERT_EQ(ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr),
                  STATUS_SUCCESS);
    }
    // The scope has ended, so no program is attached from here on. The reference taken inside it
    // has to be enough to set, read and reset the event.
    auto* kernelEvent = static_cast<PKEVENT>(object);
    // KeSetEvent and KeResetEvent both return the state before the call: 0 for the first signal,
    // then 1 for the reset.
    EXPECT_EQ(KeSetEvent(kernelEvent, 8, FALSE), 0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(KeReadStateEvent(kernelEvent), 1);
    EXPECT_EQ(KeResetEvent(kernelEvent), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    // The count is compared with its value before the call, because the refused wait is recorded
    // as a bug check and returns, rather than ending the process.
    ULONG bugChecks = KernelBugCheckCount();
    EXPECT_NE(KeWaitForSingleObject(kernelEvent, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(KernelBugCheckCount(), bugChecks + 1) << "the kernel does not wait on a program's event";

    // The event outlives the program's handle as long as the driver holds it.
    ObReferenceObject(object);
    CloseHandle(event);
    // Two references were held, one from the handle lookup and one added above. This drops the
    // first, so the object is still valid for the KeSetEvent that follows and goes with the
    // second.
    ObDereferenceObject(object);
    KeSetEvent(kernelEvent, 8, FALSE);
    EXPECT_EQ(KernelReferencedObjectCount(), 1);
    ObDereferenceObject(object);
    EXPECT_EQ(KernelReferencedObjectCount(), 0);
    EXPECT_EQ(KernelPoolOutstandingTotal(), 0);
}
}
