#pragma once
// An open file descriptor, closed when the object goes.
#include <unistd.h>

namespace Platform
{
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor()
    {
        if (mFd >= 0)
            close(mFd);
    }
    FileDescriptor(FileDescriptor&& other) noexcept : mFd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            if (mFd >= 0)
                close(mFd);
            mFd = other.Release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return mFd; }
    explicit operator bool() const { return mFd >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int Release()
    {
        int released = mFd;
        mFd = -1;
        return released;
    }

private:
    int mFd = -1;
};
}
