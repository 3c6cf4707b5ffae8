#pragma once
// Win32 interlocked operations: atomic read-modify-write on 32-bit values, each a full
// barrier, as on Windows. Inline, since reference counts call them on every handle copy.
#include "Platform/Base/WinDef.h"

// The new value.
inline LONG InterlockedIncrement(volatile LONG* target)
{
    return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

inline LONG InterlockedDecrement(volatile LONG* target)
{
    return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

// The previous value.
inline LONG InterlockedExchange(volatile LONG* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

inline LONG InterlockedExchangeAdd(volatile LONG* target, LONG value)
{
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}

// Stores `exchange` when the target holds `comparand`; returns the previous value either way.
inline LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// A plain read with acquire order, for values that others change with the operations above.
inline LONG ReadAcquire(const volatile LONG* source)
{
    return __atomic_load_n(source, __ATOMIC_ACQUIRE);
}
