#pragma once
// VX::OwnedHandle: the one owner of a kernel object handle (a pipe, a file, a mutex), which it
// closes when it goes, so that no path out of a function leaves the handle open or closes it
// twice. It moves to a new owner, and gives the handle up with Release.
//
//     VX::OwnedHandle pipe(CreateNamedPipeW(...));
//     if (!pipe)
//         return;                      // nothing to close
//     ...
//     Accept(pipe.Release());          // the connection closes it from now on
//
// Null and INVALID_HANDLE_VALUE are both "no handle": Win32 calls fail with one or the other.
#include "Platform/Core/Handles.h"

namespace VX
{
class OwnedHandle
{
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : mHandle(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : mHandle(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE Get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr && mHandle != INVALID_HANDLE_VALUE; }
    // The handle, no longer owned: the caller closes it. INVALID_HANDLE_VALUE is left behind.
    HANDLE Release()
    {
        HANDLE handle = mHandle;
        mHandle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // Closes the handle held and owns `handle` instead.
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        Close();
        mHandle = handle;
    }

private:
    void Close()
    {
        if (*this)
            CloseHandle(mHandle);
        mHandle = INVALID_HANDLE_VALUE;
    }

    HANDLE mHandle = INVALID_HANDLE_VALUE;
};
}
