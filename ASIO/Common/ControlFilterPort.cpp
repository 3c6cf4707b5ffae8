/*
 * Carries property requests to a device's control filter through the platform's file and
 * device-control calls. The port object holds no state: the handle that Open returns goes into
 * each Request and then into Close, and is all that links the calls.
 */
#include "ASIO/Common/ControlFilterPort.h"

#include "Platform/DeviceIo/DeviceIoControl.h"
#include "Platform/Files/FileIo.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

namespace
{
class KernelPort final : public IControlFilterPort
{
public:
    HANDLE Open(const char* path) override
    {
        VX::StringW wide(path);
        return CreateFileW(wide.GetString(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }

    bool Request(HANDLE filter, const PropertyRequest& request) override
    {
        IndexedProperty property{};
        property.Property.Set = *request.set;
        property.Property.Id = request.id;
        property.Property.Flags = request.kind == PropertyKind::Get ? KSPROPERTY_TYPE_GET : KSPROPERTY_TYPE_SET;
        property.Index = request.index;
        DWORD returned = 0;
        // A plain request passes the KSPROPERTY part alone, so the index behind it stays out of
        // the input even though it was filled in.
        ULONG propertySize = request.indexed ? sizeof(IndexedProperty) : sizeof(KSPROPERTY);
        return DeviceIoControl(filter, IOCTL_KS_PROPERTY, &property, propertySize, request.data, request.size,
                               &returned, nullptr) != FALSE;
    }

    void Close(HANDLE filter) override { CloseHandle(filter); }
};
}

IControlFilterPort& KernelControlFilterPort()
{
    static KernelPort port;
    return port;
}
