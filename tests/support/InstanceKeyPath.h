// Where the server keeps a device instance's settings, for tests that read what it stored.
#pragma once

#include "Tesslink/Common/DeviceIdString.h"
#include "Tesslink/Common/DriverKey.h"

namespace TestSupport
{
// The instance's key below HKEY_LOCAL_MACHINE: the driver key's product key, then its
// instance key among the product's instances, both named from the device id string.
inline VX::StringW InstanceKeyPath(const VX::StringW& idString)
{
    VX::StringW path(Tesslink::kDriverKeyPath);
    path += u"\\";
    path += VX::ProductKeyHex(idString);
    path += u"\\";
    path += Tesslink::kInstancesKey;
    path += u"\\";
    path += VX::InstanceKeyHex(idString);
    return path;
}
}
