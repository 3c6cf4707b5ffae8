#pragma once
// Objects reached by handle. A driver turns the handle of an event that a program passed in a
// request into the event object (ObReferenceObjectByHandle) and signals it later from any
// context; here that object stands for the program's eventfd, so setting it wakes the
// program's Win32 event in its own process. Only event handles of the process attached to the
// calling thread (UserProcess.h) can be referenced.
#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Sync.h"

using HANDLE = void*;
using ACCESS_MASK = ULONG;

struct OBJECT_TYPE;
using POBJECT_TYPE = OBJECT_TYPE*;
// The type of event objects, as drivers name it: *ExEventObjectType.
extern POBJECT_TYPE* ExEventObjectType;

constexpr ACCESS_MASK EVENT_MODIFY_STATE = 0x0002;
constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;

struct OBJECT_HANDLE_INFORMATION
{
    ULONG HandleAttributes;
    ACCESS_MASK GrantedAccess;
};
using POBJECT_HANDLE_INFORMATION = OBJECT_HANDLE_INFORMATION*;

constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = static_cast<NTSTATUS>(0xC0000024u);

// PASSIVE_LEVEL, in the context of the request that carried the handle. On success *object is
// a counted reference (a PKEVENT for an event) that ObDereferenceObject releases. Fails with
// STATUS_INVALID_HANDLE when no process is attached or the handle names no event of it, and
// with STATUS_OBJECT_TYPE_MISMATCH for any type but events.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION handleInformation);
// Any IRQL up to DISPATCH_LEVEL. The last dereference frees the object.
void ObReferenceObject(PVOID object);
void ObDereferenceObject(PVOID object);

// Test hook: referenced objects not yet released.
LONG KernelReferencedObjectCount();
