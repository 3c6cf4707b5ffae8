/*
 * Keeps a heap-allocated std::recursive_mutex behind each section's opaque pointer, from
 * initialisation to deletion.
 */
#include "Platform/Core/CriticalSection.h"

#include <mutex>

namespace
{
std::recursive_mutex& LockOf(LPCRITICAL_SECTION section)
{
    return *static_cast<std::recursive_mutex*>(section->Lock);
}
}

void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    section->Lock = new std::recursive_mutex;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete &LockOf(section);
    // Copies of the structure share the mutex; only this one's pointer is cleared.
    section->Lock = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    LockOf(section).lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    LockOf(section).unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return LockOf(section).try_lock() ? TRUE : FALSE;
}
