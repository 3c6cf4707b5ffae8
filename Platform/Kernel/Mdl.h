#pragma once
// Memory descriptor lists: how a driver locks a program's buffer and reaches it from any
// context. The program's memory lives in its own process; what the driver may lock there is
// memory the program allocated with VirtualAlloc, which takes it from shared memory (memfd).
// Probing asks the requesting program (UserProcess.h) for that memory and maps it into the
// host: the mapping is the system address. Any other range fails as a bad user address does.
#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Irp.h"
#include "Platform/Kernel/Quota.h"

using CSHORT = SHORT;

struct MDL
{
    MDL* Next;
    CSHORT Size;
    CSHORT MdlFlags;
    PVOID MappedSystemVa; // valid while MDL_MAPPED_TO_SYSTEM_VA is set
    PVOID StartVa;        // the described range's start, rounded down to its page
    ULONG ByteCount;
    ULONG ByteOffset; // of the range's start within its page
    // The host's own: the mapping of the program's memory that a probe made, and the quota
    // charged for it (referenced; null: nothing charged).
    PVOID HostMapping;
    SIZE_T HostMappingLength;
    KernelQuota* HostMappingQuota;
};
using PMDL = MDL*;

constexpr CSHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
constexpr CSHORT MDL_PAGES_LOCKED = 0x0002;
constexpr CSHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004;

enum LOCK_OPERATION
{
    IoReadAccess = 0,
    IoWriteAccess = 1,
    IoModifyAccess = 2,
};

enum MM_PAGE_PRIORITY
{
    LowPagePriority = 0,
    NormalPagePriority = 16,
    HighPagePriority = 32,
};
constexpr ULONG MdlMappingNoExecute = 0x40000000;

// Describes [virtualAddress, virtualAddress + length) of the requester (user addresses) or of
// the host (kernel addresses). Null when the pool is exhausted or the length is 0. `irp` must
// be null here. Any IRQL up to DISPATCH_LEVEL.
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
// Frees the descriptor; it must have been unlocked first.
void IoFreeMdl(PMDL mdl);

// PASSIVE_LEVEL, in the requester's context. UserMode: the range must lie in one block of the
// requester's shared memory, writable for IoWriteAccess and IoModifyAccess; it is then mapped
// and locked. Raises STATUS_ACCESS_VIOLATION (catch it with KernelTry) otherwise, or
// STATUS_INSUFFICIENT_RESOURCES when the requester's quota (Quota.h) or the host can lock no
// more, with the descriptor unchanged. KernelMode: the range is host memory and is taken as it
// is.
void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE accessMode, LOCK_OPERATION operation);
// Releases what a probe locked. Any IRQL up to DISPATCH_LEVEL.
void MmUnlockPages(PMDL mdl);
// Describes host memory from non-paged pool; its system address is its own.
void MmBuildMdlForNonPagedPool(PMDL mdl);
// The system address of a locked descriptor; null when it is not locked.
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority);

inline ULONG MmGetMdlByteCount(const MDL* mdl)
{
    return mdl->ByteCount;
}
inline PVOID MmGetMdlVirtualAddress(const MDL* mdl)
{
    return static_cast<BYTE*>(mdl->StartVa) + mdl->ByteOffset;
}
