/*
 * Keeps each thread's exception frames as a linked stack and raises a status by jumping to the top
 * one.
 */
#include "Platform/Kernel/StructuredExceptions.h"

#include <cstdio>
#include <cstdlib>

namespace
{
thread_local KernelExceptionFrame* innermost = nullptr;
}

KernelExceptionFrame::KernelExceptionFrame() : mOuter(innermost), mRegistered(true)
{
    innermost = this;
}

KernelExceptionFrame::~KernelExceptionFrame()
{
    if (mRegistered)
        innermost = mOuter;
}

NTSTATUS KernelRaisedStatus(const KernelExceptionFrame& frame)
{
    return frame.mRaised;
}

void ExRaiseStatus(NTSTATUS status)
{
    KernelExceptionFrame* frame = innermost;
    if (!frame)
    {
        std::fprintf(stderr, "kernel: unhandled exception 0x%08X\n", static_cast<unsigned>(status));
        std::abort();
    }
    // Popped before the jump, so a later raise goes to the outer frame; clearing mRegistered keeps
    // the destructor from popping twice.
    innermost = frame->mOuter;
    frame->mRegistered = false;
    frame->mRaised = status;
    std::longjmp(frame->Context, 1);
}
