/*
 * Stores two strings under the registry key of a filter factory's device interface, so that
 * programs that enumerate the interface can read them. The first failure ends the writing and is
 * the status returned.
 */
#include "Streaming/WaveFilter/FactoryInterfaceKey.h"

namespace
{
ULONG Characters(PCWSTR text)
{
    ULONG count = 0;
    while (text[count])
        ++count;
    return count;
}

NTSTATUS SetText(HANDLE key, PCWSTR name, PCWSTR text)
{
    // The name's length leaves out the terminator, 10 bytes for "CLSID", while the data size below
    // counts it, as REG_SZ data should.
    auto nameBytes = static_cast<USHORT>(Characters(name) * sizeof(WCHAR));
    UNICODE_STRING valueName = {nameBytes, nameBytes, const_cast<PWSTR>(name)};
    return ZwSetValueKey(key, &valueName, 0, REG_SZ, const_cast<PWSTR>(text), (Characters(text) + 1) * sizeof(WCHAR));
}
}

NTSTATUS WriteFactoryInterfaceValues(PKSFILTERFACTORY factory, PCWSTR friendlyName)
{
    PUNICODE_STRING link = KsFilterFactoryGetSymbolicLink(factory);
    if (!link)
        return STATUS_UNSUCCESSFUL;
    HANDLE key;
    NTSTATUS status = IoOpenDeviceInterfaceRegistryKey(link, KEY_READ | KEY_WRITE, &key);
    if (!NT_SUCCESS(status))
        return status;
    status = SetText(key, u"CLSID", KsProxyClassId);
    if (NT_SUCCESS(status))
        status = SetText(key, u"FriendlyName", friendlyName);
    ZwClose(key);
    return status;
}
