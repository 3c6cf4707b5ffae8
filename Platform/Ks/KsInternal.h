#pragma once
// Internal to the kernel-streaming substitute: the library's own state behind its objects.
#include "Platform/Ks/KsHost.h"

#include <mutex>
#include <string>
#include <vector>

// Entries are pool blocks (tag "KsBg"), so a bag that cannot grow fails like the kernel's.
struct KsBag
{
    struct Entry
    {
        Entry* Next;
        PVOID Item;
        PFNKSFREE Free;
    };
    std::mutex Lock;
    Entry* Head = nullptr; // newest first

    void FreeAll();
};
constexpr ULONG kKsBagPoolTag = 0x6742734B; // "KsBg"

struct KsDeviceState;

struct KsFactoryState
{
    KSFILTERFACTORY Public{};
    KsDeviceState* Device = nullptr;
    KsBag Bag;
    std::string Reference;      // reference string of its interfaces ("" for none)
    bool ClassesOn = true;
    std::vector<std::string> Registered; // interface paths now present
    std::vector<PKSFILTER> Filters;
};

struct KsFilterState
{
    KSFILTER Public{};
    KsFactoryState* Factory = nullptr;
    KsBag Bag;
    KMUTEX Control;
    KSPIN_LOCK EventLock;
    PKSEVENT_ENTRY Events = nullptr;
};

struct KsDeviceState
{
    KSDEVICE Public{};
    DEVICE_OBJECT Functional{};
    DEVICE_OBJECT Physical{};
    PDEVICE_OBJECT Bus = nullptr; // the bus's device object below the function, if any
    KsBag Bag;
    KMUTEX Mutex;
    std::string InstancePath;
    bool SurpriseRemoved = false;
    std::vector<KsFactoryState*> Factories;
};

inline KsDeviceState* StateOf(PKSDEVICE device)
{
    return static_cast<KsDeviceState*>(device->KsPrivate);
}
inline KsFactoryState* StateOf(PKSFILTERFACTORY factory)
{
    return static_cast<KsFactoryState*>(factory->KsPrivate);
}
inline KsFilterState* StateOf(PKSFILTER filter)
{
    return static_cast<KsFilterState*>(filter->KsPrivate);
}

// Registers or withdraws the factory's device interfaces to match its state and its device's.
void KsUpdateDeviceInterfaces(KsFactoryState* factory);
