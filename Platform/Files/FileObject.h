#pragma once
// What ReadFile, WriteFile and FlushFileBuffers need of the object behind a handle. Each call
// sets the last error when it fails.
#include "Platform/Core/HandleTable.h"

namespace Platform
{
class FileObject : public HandleObject
{
public:
    virtual BOOL Read(void* buffer, DWORD size, DWORD* read) = 0;
    virtual BOOL Write(const void* data, DWORD size, DWORD* written) = 0;
    virtual BOOL Flush() = 0;
};
}
