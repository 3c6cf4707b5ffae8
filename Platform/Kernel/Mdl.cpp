#include "Platform/Kernel/Mdl.h"

#include "Platform/Kernel/BugCheck.h"
#include "Platform/Base/NtStatus.h"
#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/StructuredExceptions.h"
#include "Platform/Kernel/UserProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr ULONG kMdlTag = PoolTag("Mdl ");
constexpr ULONG kPageSize = 4096;
constexpr ULONG kProcessHasLockedPages = 0x76;

// Maps the program's shared memory for the descriptor: STATUS_ACCESS_VIOLATION when the memory
// cannot be used, STATUS_INSUFFICIENT_RESOURCES when its account may map no more or the host
// can map nothing more. The program answers for its own memory, so the answer is checked: a
// descriptor that could shrink under the mapping would make the host fault, and one that is too
// short would too.
NTSTATUS MapUserRange(PMDL mdl, KernelUserProcess* process, bool write)
{
    ULONG64 address = reinterpret_cast<ULONG64>(MmGetMdlVirtualAddress(mdl));
    if (address + mdl->ByteCount < address)
        return STATUS_ACCESS_VIOLATION;
    // Each mapping counts against the machine's limit of mappings: the program's account is
    // charged for it first, and given it back unless the mapping is made.
    KernelQuota* quota = process->Quota();
    if (quota && !quota->Charge(KernelQuotaKind::LockedRanges))
        return STATUS_INSUFFICIENT_RESOURCES;
    KernelUserProcess::MemoryRange range;
    void* mapping = MAP_FAILED;
    NTSTATUS status = STATUS_ACCESS_VIOLATION;
    ULONG64 pageStart = 0;
    SIZE_T length = 0;
    if (process->FindMemory(address, mdl->ByteCount, &range))
    {
        bool usable = !write || range.Writable;
        struct stat info;
        usable = usable && fstat(range.Descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
                 range.Offset + mdl->ByteCount >= range.Offset &&
                 range.Offset + mdl->ByteCount <= static_cast<ULONG64>(info.st_size);
        int seals = usable ? fcntl(range.Descriptor, F_GET_SEALS) : 0;
        usable = usable && seals >= 0 && (seals & F_SEAL_SHRINK);
        pageStart = range.Offset & ~static_cast<ULONG64>(kPageSize - 1);
        length = static_cast<SIZE_T>(range.Offset - pageStart) + mdl->ByteCount;
        if (usable)
        {
            mapping = mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, range.Descriptor,
                           static_cast<off_t>(pageStart));
            if (mapping == MAP_FAILED && (errno == ENOMEM || errno == EAGAIN))
                status = STATUS_INSUFFICIENT_RESOURCES;
        }
        close(range.Descriptor);
    }
    if (mapping == MAP_FAILED)
    {
        if (quota)
            quota->Return(KernelQuotaKind::LockedRanges);
        return status;
    }
    if (quota)
        quota->Reference();
    mdl->HostMappingQuota = quota;
    mdl->HostMapping = mapping;
    mdl->HostMappingLength = length;
    mdl->MappedSystemVa = static_cast<BYTE*>(mapping) + (range.Offset - pageStart);
    return STATUS_SUCCESS;
}
}

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP)
{
    if (length == 0)
        return nullptr;
    auto* mdl = static_cast<PMDL>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(MDL), kMdlTag));
    if (!mdl)
        return nullptr;
    ULONG_PTR address = reinterpret_cast<ULONG_PTR>(virtualAddress);
    mdl->Size = static_cast<CSHORT>(sizeof(MDL));
    mdl->StartVa = reinterpret_cast<PVOID>(address & ~static_cast<ULONG_PTR>(kPageSize - 1));
    mdl->ByteOffset = static_cast<ULONG>(address & (kPageSize - 1));
    mdl->ByteCount = length;
    return mdl;
}

void IoFreeMdl(PMDL mdl)
{
    if (!mdl)
        return;
    if (mdl->MdlFlags & MDL_PAGES_LOCKED)
    {
        // The kernel would stop when the process ends with pages still locked; the host
        // reports it and releases them, so that it leaks nothing.
        KeBugCheckEx(kProcessHasLockedPages, reinterpret_cast<ULONG_PTR>(mdl), 0, 0, 0);
        MmUnlockPages(mdl);
    }
    ExFreePoolWithTag(mdl, kMdlTag);
}

void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE accessMode, LOCK_OPERATION operation)
{
    KernelAssertIrqlAtMost(APC_LEVEL, "MmProbeAndLockPages");
    if (accessMode == KernelMode)
    {
        mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
        mdl->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA;
        return;
    }
    KernelUserProcess* process = KernelCurrentUserProcess();
    if ((mdl->MdlFlags & MDL_PAGES_LOCKED) || !process)
        ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    NTSTATUS mapped = MapUserRange(mdl, process, operation != IoReadAccess);
    if (!NT_SUCCESS(mapped))
        ExRaiseStatus(mapped);
    mdl->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA;
}

void MmUnlockPages(PMDL mdl)
{
    if (mdl->HostMapping)
        munmap(mdl->HostMapping, mdl->HostMappingLength);
    if (KernelQuota* quota = mdl->HostMappingQuota)
    {
        quota->Return(KernelQuotaKind::LockedRanges);
        quota->Release();
    }
    mdl->HostMappingQuota = nullptr;
    mdl->HostMapping = nullptr;
    mdl->HostMappingLength = 0;
    mdl->MappedSystemVa = nullptr;
    mdl->MdlFlags &= static_cast<CSHORT>(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA));
}

void MmBuildMdlForNonPagedPool(PMDL mdl)
{
    mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG)
{
    return (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) ? mdl->MappedSystemVa : nullptr;
}
