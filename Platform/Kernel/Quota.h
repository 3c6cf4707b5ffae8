#pragma once
// What the programs of one account may make the host hold at once, as the kernel charges a
// process's quota: the events the kernel keeps by a program's handles (a descriptor each), the
// ranges of a program's memory it keeps locked (a mapping each), and the bytes of the
// program's requests it keeps (those the driver holds pending, and those waiting while the
// host asks the program a question). A charge is made in the requester's context when the
// kernel takes the thing, and given back from whatever thread lets it go; a charge past the
// account's limit fails the request that asked, so that one account cannot take from the
// others what the host can hold.
#include "Platform/Base/WinDef.h"

#include <atomic>
#include <cstddef>

enum class KernelQuotaKind
{
    EventDescriptors,
    LockedRanges,
    RequestBytes,
};

struct KernelQuotaLimits
{
    size_t EventDescriptors;
    size_t LockedRanges;
    size_t RequestBytes;
};

// Counted: the account's connections and every charge not yet given back hold a reference.
class KernelQuota
{
public:
    // Referenced once for the caller.
    static KernelQuota* Create(const KernelQuotaLimits& limits);
    void Reference();
    void Release();

    // False, nothing charged, when `amount` more would pass the limit.
    bool Charge(KernelQuotaKind kind, size_t amount = 1);
    void Return(KernelQuotaKind kind, size_t amount = 1);
    size_t Charged(KernelQuotaKind kind) const;

private:
    explicit KernelQuota(const KernelQuotaLimits& limits);
    ~KernelQuota() = default;

    static constexpr size_t kKinds = 3;
    size_t mLimits[kKinds];
    std::atomic<size_t> mCharged[kKinds] = {};
    std::atomic<long> mReferences{1};
};
