/*
 * Turns a program's event handle into a counted kernel event and passes later references and
 * releases on to the external event code. A lookup goes from the attached process to a descriptor,
 * charged to the process's quota, and then to the event object. Events are the one object type
 * here, so EventOf checks each pointer before its count is touched.
 */
#include "Platform/Kernel/ObjectManager.h"

#include "Platform/Kernel/BugCheck.h"
#include "Platform/Kernel/ExternalEvent.h"
#include "Platform/Kernel/UserProcess.h"

struct OBJECT_TYPE
{
    const char* Name;
};

namespace
{
constexpr ULONG kInvalidObjectReference = 0x18; // REFERENCE_BY_POINTER

OBJECT_TYPE eventType = {"Event"};
POBJECT_TYPE eventTypePointer = &eventType;

PKEVENT EventOf(PVOID object)
{
    auto* event = static_cast<PKEVENT>(object);
    // After the bug check returns, the null result makes the callers leave the count alone.
    if (!object || !KernelIsExternalEvent(event))
    {
        // Only referenced events are counted objects here: anything else is a driver bug.
        KeBugCheckEx(kInvalidObjectReference, reinterpret_cast<ULONG_PTR>(object), 0, 0, 0);
        return nullptr;
    }
    return event;
}
}

POBJECT_TYPE* ExEventObjectType = &eventTypePointer;

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE objectType, KPROCESSOR_MODE, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION handleInformation)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "ObReferenceObjectByHandle");
    *object = nullptr;
    // Types are compared by address, so a null type is a mismatch too, and this is decided before
    // the process or handle is looked at.
    if (objectType != &eventType)
        return STATUS_OBJECT_TYPE_MISMATCH;
    KernelUserProcess* process = KernelCurrentUserProcess();
    if (!process || !handle)
        return STATUS_INVALID_HANDLE;
    // The descriptor the host keeps is charged to the program's account first.
    KernelQuota* quota = process->Quota();
    if (quota && !quota->Charge(KernelQuotaKind::EventDescriptors))
        return STATUS_INSUFFICIENT_RESOURCES;
    int descriptor = process->EventDescriptor(reinterpret_cast<ULONG64>(handle));
    if (descriptor < 0)
    {
        // The charge was made before the process was asked for the descriptor, so a handle that
        // yields none must give it back, or the account would lose one unit for each bad handle.
        if (quota)
            quota->Return(KernelQuotaKind::EventDescriptors);
        return STATUS_INVALID_HANDLE;
    }
    PKEVENT event = KernelCreateExternalEvent(descriptor, quota);
    if (!event)
        return STATUS_INSUFFICIENT_RESOURCES;
    if (handleInformation)
        *handleInformation = {0, EVENT_MODIFY_STATE | SYNCHRONIZE};
    *object = event;
    return STATUS_SUCCESS;
}

void ObReferenceObject(PVOID object)
{
    if (PKEVENT event = EventOf(object))
        KernelReferenceExternalEvent(event);
}

void ObDereferenceObject(PVOID object)
{
    if (PKEVENT event = EventOf(object))
        KernelReleaseExternalEvent(event);
}

LONG KernelReferencedObjectCount()
{
    return KernelExternalEventCount();
}
