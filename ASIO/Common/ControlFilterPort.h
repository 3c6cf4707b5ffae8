#pragma once
// How the ASIO driver reaches a device's control filter: open it by its interface path, send
// property requests, close it. The driver object takes this as an interface so that its
// handling of requests that fail, handles that go and events that arrive out of order can
// be exercised against a scripted filter as well as the real one.
#include "Platform/Base/KsCommon.h"
#include "Platform/Core/Handles.h"

enum class PropertyKind
{
    Get,
    Set,
};

// One property request: the set and id, GET or SET, an optional item index (indexed items
// carry it after the KSPROPERTY), and the value in `data` for both kinds.
struct PropertyRequest
{
    const GUID* set;
    ULONG id;
    PropertyKind kind;
    void* data;
    ULONG size;
    bool indexed = false;
    ULONG index = 0;
};

class IControlFilterPort
{
public:
    virtual ~IControlFilterPort() = default;
    // Read and write access, no sharing; INVALID_HANDLE_VALUE when it cannot be opened.
    virtual HANDLE Open(const char* path) = 0;
    // Whether the filter carried the request out.
    virtual bool Request(HANDLE filter, const PropertyRequest& request) = 0;
    virtual void Close(HANDLE filter) = 0;
};

// The real filter: CreateFileW on the interface path, IOCTL_KS_PROPERTY through
// DeviceIoControl.
IControlFilterPort& KernelControlFilterPort();
