/*
 * Counts what an account has charged against fixed limits per kind, without a lock. Each kind has
 * its own atomic counter, and a separate reference count decides when the object deletes itself.
 */
#include "Platform/Kernel/Quota.h"

KernelQuota* KernelQuota::Create(const KernelQuotaLimits& limits)
{
    return new KernelQuota(limits);
}

// The order must match KernelQuotaKind, whose values index this array.
KernelQuota::KernelQuota(const KernelQuotaLimits& limits)
    : mLimits{limits.EventDescriptors, limits.LockedRanges, limits.RequestBytes}
{
}

void KernelQuota::Reference()
{
    mReferences.fetch_add(1, std::memory_order_relaxed);
}

void KernelQuota::Release()
{
    if (mReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

bool KernelQuota::Charge(KernelQuotaKind kind, size_t amount)
{
    const auto index = static_cast<size_t>(kind);
    size_t charged = mCharged[index].load(std::memory_order_relaxed);
    do
    {
        // Subtracting from the limit avoids overflow in the sum: with limit 10 and 8 charged,
        // amount 3 fails since 8 > 7. A failed exchange reloads the charged count, so the limit is
        // tested again.
        if (amount > mLimits[index] || charged > mLimits[index] - amount)
            return false;
    } while (!mCharged[index].compare_exchange_weak(charged, charged + amount, std::memory_order_relaxed));
    return true;
}

void KernelQuota::Return(KernelQuotaKind kind, size_t amount)
{
    mCharged[static_cast<size_t>(kind)].fetch_sub(amount, std::memory_order_relaxed);
}

size_t KernelQuota::Charged(KernelQuotaKind kind) const
{
    return mCharged[static_cast<size_t>(kind)].load(std::memory_order_relaxed);
}
