// The persisted safety value: one per device model and USB port, under the driver's service
// key. Older drivers kept it as a value of the service key itself, named after the device's
// hardware id and port; such a value is moved to its new place the first time it is read.
#include "Streaming/Control/UsbControl.h"

#include "Streaming/Common/RegistryPath.h"

namespace
{
constexpr ULONG kValueTag = PoolTag("Trpt");
constexpr ULONG kTextCharacters = 256;

UNICODE_STRING Text(PCWSTR text)
{
    UNICODE_STRING string;
    RtlInitUnicodeString(&string, text);
    return string;
}

NTSTATUS OpenKey(PCWSTR path, bool create, HANDLE* key)
{
    UNICODE_STRING name = Text(path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    if (create)
        return ZwCreateKey(key, KEY_SET_VALUE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr);
    return ZwOpenKey(key, KEY_READ, &attributes);
}

// The REG_DWORD-sized value `name` of the open key.
bool ReadValue(HANDLE key, PCWSTR name, ULONG* value)
{
    UNICODE_STRING valueName = Text(name);
    ULONG needed = 0;
    NTSTATUS status = ZwQueryValueKey(key, &valueName, KeyValueFullInformation, nullptr, 0, &needed);
    if (status != STATUS_BUFFER_TOO_SMALL && status != STATUS_BUFFER_OVERFLOW)
        return false;
    auto* information =
        static_cast<KEY_VALUE_FULL_INFORMATION*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, needed, kValueTag));
    if (!information)
        return false;
    bool found = NT_SUCCESS(ZwQueryValueKey(key, &valueName, KeyValueFullInformation, information, needed, &needed)) &&
                 information->DataLength == sizeof(ULONG);
    if (found)
        RtlCopyMemory(value, reinterpret_cast<PUCHAR>(information) + information->DataOffset, sizeof(ULONG));
    ExFreePoolWithTag(information, kValueTag);
    return found;
}

NTSTATUS WriteValue(PCWSTR path, PCWSTR name, ULONG value)
{
    HANDLE key;
    NTSTATUS status = OpenKey(path, /*create*/ true, &key);
    if (!NT_SUCCESS(status))
        return status;
    UNICODE_STRING valueName = Text(name);
    status = ZwSetValueKey(key, &valueName, 0, REG_DWORD, &value, sizeof value);
    ZwClose(key);
    return status;
}

// "a.b.c.d.e.f.g.h.i": the host controller's PCI bus, device and function, the root hub port
// and the ports of the hubs between.
void TopologyText(const USB_TOPOLOGY_ADDRESS& address, PWSTR text, ULONG characters)
{
    RtlStringCchPrintfW(text, characters, u"%d.%d.%d.%d.%d.%d.%d.%d.%d", address.PciBusNumber, address.PciDeviceNumber,
                        address.PciFunctionNumber, address.RootHubPortNumber, address.HubPortNumber[0],
                        address.HubPortNumber[1], address.HubPortNumber[2], address.HubPortNumber[3],
                        address.HubPortNumber[4]);
}
}

void UsbControl::BuildRegistryNames()
{
    if (!mDeviceKeyPath[0])
    {
        ULONG vendor = GetVendorId();
        ULONG product = GetProductId();
        RtlStringCchPrintfW(mDeviceKeyPath, kTextCharacters, u"%ws\\01020304%02X%02X%02X%02X%02X%02X%02X%02XDECAFBAD",
                            RegistryPathBuffer(), vendor & 0xFF, vendor >> 8 & 0xFF, vendor >> 16 & 0xFF,
                            vendor >> 24 & 0xFF, product & 0xFF, product >> 8 & 0xFF, product >> 16 & 0xFF,
                            product >> 24 & 0xFF);
    }
    if (!mTopologyText[0])
    {
        USB_TOPOLOGY_ADDRESS address{};
        if (NT_SUCCESS(mTransport.GetTopologyAddress(&address)))
            TopologyText(address, mTopologyText, kTextCharacters);
        else
            RtlStringCchPrintfW(mTopologyText, kTextCharacters, u"CallbackDelay");
    }
}

void UsbControl::LoadSafetyValue()
{
    mSafetyValue = kDefaultSafetyValue;
    BuildRegistryNames();
    HANDLE key;
    if (NT_SUCCESS(OpenKey(mDeviceKeyPath, /*create*/ false, &key)))
    {
        bool found = ReadValue(key, mTopologyText, &mSafetyValue);
        ZwClose(key);
        if (found)
            return;
    }
    // Where an older driver kept it: "<hardware id>.<port>" in the service key.
    WCHAR hardwareId[kTextCharacters];
    WCHAR oldName[kTextCharacters];
    if (!NT_SUCCESS(mOwner->GetHardwareId(hardwareId, kTextCharacters)) ||
        !NT_SUCCESS(RtlStringCchPrintfW(oldName, kTextCharacters, u"%ws.%ws", hardwareId, mTopologyText)) ||
        !NT_SUCCESS(OpenKey(RegistryPathBuffer(), /*create*/ false, &key)))
        return;
    ULONG value;
    if (ReadValue(key, oldName, &value))
    {
        mSafetyValue = value;
        if (NT_SUCCESS(WriteValue(mDeviceKeyPath, mTopologyText, value)))
        {
            UNICODE_STRING name = Text(oldName);
            ZwDeleteValueKey(key, &name);
        }
    }
    ZwClose(key);
}

void UsbControl::SaveSafetyValue()
{
    BuildRegistryNames();
    WriteValue(mDeviceKeyPath, mTopologyText, mSafetyValue);
}
