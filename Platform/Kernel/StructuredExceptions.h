#pragma once
// Structured exceptions as far as drivers meet them: a few kernel calls (probing a program's
// memory) raise an exception instead of returning a status, and the driver catches it around
// the call, where its original wrote __try/__except (EXCEPTION_EXECUTE_HANDLER). Those names
// belong to the C++ library here, and drivers are built without C++ exceptions, so the guarded
// call goes into KernelTry, which answers what was raised:
//
//     NTSTATUS status = KernelTry([&] { MmProbeAndLockPages(mdl, UserMode, IoWriteAccess); });
//     if (!NT_SUCCESS(status)) { IoFreeMdl(mdl); mdl = nullptr; }
//
// A raise jumps (longjmp) straight back to KernelTry: nothing between is unwound, so the body
// makes the raising call directly and holds no object that needs destroying.
#include "Platform/Base/WinDef.h"

#include <csetjmp>

constexpr NTSTATUS kKernelNothingRaised = 0; // STATUS_SUCCESS

// Raises `status` to the innermost KernelTry of the thread; without one the host stops, as
// the kernel stops the machine on an unhandled exception.
[[noreturn]] void ExRaiseStatus(NTSTATUS status);
class KernelExceptionFrame;
NTSTATUS KernelRaisedStatus(const KernelExceptionFrame& frame);

// One KernelTry on the thread's stack of them.
class KernelExceptionFrame
{
public:
    KernelExceptionFrame();
    ~KernelExceptionFrame();
    KernelExceptionFrame(const KernelExceptionFrame&) = delete;
    KernelExceptionFrame& operator=(const KernelExceptionFrame&) = delete;

    std::jmp_buf Context;

private:
    friend void ExRaiseStatus(NTSTATUS status);
    friend NTSTATUS KernelRaisedStatus(const KernelExceptionFrame& frame);
    KernelExceptionFrame* mOuter;
    bool mRegistered;
    NTSTATUS mRaised = kKernelNothingRaised;
};

// Runs body(); answers the status it raised, or STATUS_SUCCESS when it returned normally.
template <class Body>
NTSTATUS KernelTry(Body&& body)
{
    KernelExceptionFrame frame;
    if (setjmp(frame.Context) == 0)
        body();
    return KernelRaisedStatus(frame);
}
