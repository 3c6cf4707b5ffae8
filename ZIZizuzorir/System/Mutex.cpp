/*
 * Keeps a critical section initialised for the object's lifetime; each Enter needs a Leave on the
 * same thread.
 */
#include "ZIZizuzorir/System/Mutex.h"

namespace VX
{
Mutex::Mutex()
{
    InitializeCriticalSection(&mSection);
}

Mutex::~Mutex()
{
    DeleteCriticalSection(&mSection);
}

void Mutex::Enter()
{
    EnterCriticalSection(&mSection);
}

void Mutex::Leave()
{
    LeaveCriticalSection(&mSection);
}
}
