#pragma once
// Win32 threads over POSIX threads. A thread handle is signalled once the thread's function
// has returned. Priorities are best effort: a value Windows accepts is always accepted here,
// applied as far as the process's rights allow (SCHED_FIFO for time-critical threads when
// permitted, else the thread's nice value), and never reported as a failure.
#include "Platform/Core/Handles.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Null on failure (last error set). With CREATE_SUSPENDED the function runs only after
// ResumeThread. *threadId (optional) receives the thread's id, as GetCurrentThreadId gives it
// inside the thread.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The previous suspend count (the thread runs when it reaches 0); (DWORD)-1 for a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE until the function has returned, then its result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL SetThreadPriorityBoost(HANDLE thread, BOOL disableBoost);
DWORD GetCurrentThreadId();

namespace Platform
{
// Test hook: the next `count` calls of CreateThread fail as if no thread could be made.
void FailThreadCreations(int count);
}
