#pragma once
// Named mutexes, as programs use them to run once per machine or once per user: "Global\NAME"
// is a lock file <run>/mutex/NAME of the machine root, any other name (with or without
// "Local\") one in the user's own run folder (Platform::UserRunFolder()/mutex, the user's
// alone), held with flock by the handle that created the mutex. The creator gets
// ERROR_SUCCESS; while it (or any handle of its process that shares the lock) stays open,
// every other CreateMutexW of the name, in any process, gets a handle with
// ERROR_ALREADY_EXISTS. Closing the creator's handle, or the end of its process, frees the
// name. Names compare with their case, as Windows object names do.
#include "Platform/Core/Handles.h"

// Unnamed mutexes do not exist here (a null name fails with ERROR_NOT_SUPPORTED); NAME may hold
// neither '\' nor '/' (ERROR_INVALID_NAME). Ownership by
// threads is not kept: the handle only marks the name taken. Null on failure.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
