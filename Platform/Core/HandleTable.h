#pragma once
// The process-wide handle table behind HANDLE, for the substitutes' own use: each kind of
// kernel object (event, thread, later files, pipes, mutexes, processes) derives from
// HandleObject and is reached from its handle with ReferenceHandle.
#include "Platform/Core/Handles.h"

#include <memory>

namespace Platform
{
class HandleObject
{
public:
    virtual ~HandleObject() = default;
    // CloseHandle took the object out of the table. Calls still running on it hold it alive;
    // an object whose calls can wait for ever (a request the other side keeps pending) ends
    // them here. Called once, outside the table's lock.
    virtual void Closed() {}
};

// Enters the object and returns its new handle; null (ERROR_NOT_ENOUGH_MEMORY) when the
// table is full. A handle value is never null or INVALID_HANDLE_VALUE, and a closed value is
// not accepted again until the slot has been reused many times over.
HANDLE InsertHandle(std::shared_ptr<HandleObject> object);

// The object behind the handle, shared with the table so that a concurrent CloseHandle cannot
// free it while the caller uses it; null when the handle is not open.
std::shared_ptr<HandleObject> ReferenceHandle(HANDLE handle);

void SetInvalidHandleError();

// The object when it is of kind T; else null with ERROR_INVALID_HANDLE set.
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle)
{
    auto object = std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
    if (!object)
        SetInvalidHandleError();
    return object;
}
}
