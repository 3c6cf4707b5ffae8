/*
 * Serves the driver's registry calls from a replaceable store. Opening or creating a key resolves
 * its name to a full path and hands back a heap-allocated KeyHandle that holds this path and
 * nothing from the store. Value calls turn the handle back into its path and ask the store each
 * time, so a handle does not pin its key. Access masks are ignored. Callers open or create first,
 * use the handle, then end it with ZwClose; RtlWriteRegistryValue runs that whole sequence itself.
 */
#include "Platform/Kernel/Registry.h"

#include "Platform/Kernel/MachineRegistryStore.h"

#include "Platform/Kernel/Irql.h"
#include "Platform/Base/NtStatus.h"

#include <cstring>
#include <mutex>

namespace
{
std::mutex storeLock;
KernelRegistryStore* store = nullptr; // null: the machine's registry store

// The lock covers only the choice of the store, not the calls made on the returned reference, so a
// replacement must outlive calls already under way.
KernelRegistryStore& Store()
{
    std::lock_guard<std::mutex> guard(storeLock);
    return store ? *store : KernelMachineRegistryStore();
}

// An open key: its full path.
struct KeyHandle
{
    std::u16string Path;
};

std::u16string Text(PCUNICODE_STRING text)
{
    if (!text || !text->Buffer)
        return {};
    return std::u16string(text->Buffer, text->Length / sizeof(WCHAR));
}

// Gives the store one spelling per path: "\A\" becomes "\A". A lone separator is kept, since the
// loop stops at one character.
std::u16string Trimmed(std::u16string path)
{
    while (path.size() > 1 && path.back() == u'\\')
        path.pop_back();
    return path;
}

// A name under a root handle is appended to that handle's path; if the name is empty, the added
// separator is trimmed again, which gives the root key itself. Without a root the name must begin
// with a separator, otherwise it is refused and *path stays untouched.
bool FullPath(POBJECT_ATTRIBUTES attributes, std::u16string* path)
{
    if (!attributes || !attributes->ObjectName)
        return false;
    std::u16string name = Text(attributes->ObjectName);
    if (attributes->RootDirectory)
        *path = Trimmed(static_cast<KeyHandle*>(attributes->RootDirectory)->Path + u"\\" + name);
    else if (!name.empty() && name[0] == u'\\')
        *path = Trimmed(name);
    else
        return false;
    return true;
}

NTSTATUS OpenOrCreate(PHANDLE key, POBJECT_ATTRIBUTES attributes, bool create, PULONG disposition)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, create ? "ZwCreateKey" : "ZwOpenKey");
    std::u16string path;
    if (!key || !FullPath(attributes, &path))
        return STATUS_INVALID_PARAMETER;
    bool exists = Store().KeyExists(path);
    // A missing key is an error when opening; when creating, only a failed CreateKey is. *key and
    // *disposition are written past this point, so a failure leaves them as they were.
    if (!exists && (!create || !Store().CreateKey(path)))
        return create ? STATUS_UNSUCCESSFUL : STATUS_OBJECT_NAME_NOT_FOUND;
    if (disposition)
        *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *key = new KeyHandle{path};
    return STATUS_SUCCESS;
}
}

NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK, POBJECT_ATTRIBUTES attributes)
{
    return OpenOrCreate(key, attributes, /*create*/ false, nullptr);
}

NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK, POBJECT_ATTRIBUTES attributes, ULONG, PUNICODE_STRING, ULONG,
                     PULONG disposition)
{
    return OpenOrCreate(key, attributes, /*create*/ true, disposition);
}

// Fetches the value, then packs it in the requested layout. *resultLength is set before the length
// checks, so a caller can probe with length 0, allocate and call again.
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, PULONG resultLength)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "ZwQueryValueKey");
    if (!key || !resultLength)
        return STATUS_INVALID_PARAMETER;
    std::u16string name = Text(valueName);
    ULONG type;
    std::string data;
    if (!Store().QueryValue(static_cast<KeyHandle*>(key)->Path, name, &type, &data))
        return STATUS_OBJECT_NAME_NOT_FOUND;
    ULONG dataLength = static_cast<ULONG>(data.size());
    if (informationClass == KeyValuePartialInformation)
    {
        // The fixed part is 12 bytes, so a 4-byte value needs 16; a buffer of 12 to 15 bytes gets
        // the type and length but no data.
        ULONG fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
        *resultLength = fixed + dataLength;
        if (length < fixed)
            return STATUS_BUFFER_TOO_SMALL;
        auto* partial = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(information);
        partial->TitleIndex = 0;
        partial->Type = type;
        partial->DataLength = dataLength;
        if (length < *resultLength)
            return STATUS_BUFFER_OVERFLOW;
        std::memcpy(partial->Data, data.data(), dataLength);
        return STATUS_SUCCESS;
    }
    if (informationClass == KeyValueFullInformation)
    {
        ULONG nameBytes = static_cast<ULONG>(name.size() * sizeof(WCHAR));
        ULONG fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
        // Rounds the data up to an 8-byte offset from the record's start. A 5-character name takes
        // 10 bytes: 20 + 10 + 7 = 37, masked to 32, so 4 bytes of data end at 36.
        ULONG dataOffset = (fixed + nameBytes + 7) & ~7u;
        *resultLength = dataOffset + dataLength;
        if (length < fixed)
            return STATUS_BUFFER_TOO_SMALL;
        auto* full = static_cast<KEY_VALUE_FULL_INFORMATION*>(information);
        full->TitleIndex = 0;
        full->Type = type;
        full->DataOffset = dataOffset;
        full->DataLength = dataLength;
        full->NameLength = nameBytes;
        if (length < *resultLength)
            return STATUS_BUFFER_OVERFLOW;
        std::memcpy(full->Name, name.data(), nameBytes);
        std::memcpy(static_cast<BYTE*>(information) + dataOffset, data.data(), dataLength);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "ZwSetValueKey");
    if (!key || (dataSize && !data))
        return STATUS_INVALID_PARAMETER;
    // Built with an explicit length, so zero bytes inside the value are kept.
    std::string bytes(static_cast<const char*>(data), dataSize);
    return Store().SetValue(static_cast<KeyHandle*>(key)->Path, Text(valueName), type, bytes) ? STATUS_SUCCESS
                                                                                              : STATUS_UNSUCCESSFUL;
}

NTSTATUS ZwDeleteValueKey(HANDLE key, PUNICODE_STRING valueName)
{
    KernelAssertIrqlAtMost(PASSIVE_LEVEL, "ZwDeleteValueKey");
    if (!key)
        return STATUS_INVALID_PARAMETER;
    return Store().DeleteValue(static_cast<KeyHandle*>(key)->Path, Text(valueName)) ? STATUS_SUCCESS
                                                                                    : STATUS_OBJECT_NAME_NOT_FOUND;
}

// Frees the KeyHandle that OpenOrCreate allocated, so a handle is closed once and not used
// afterwards.
NTSTATUS ZwClose(HANDLE handle)
{
    if (!handle)
        return STATUS_INVALID_HANDLE;
    delete static_cast<KeyHandle*>(handle);
    return STATUS_SUCCESS;
}

NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength)
{
    // Indexed by relativeTo, so the order must match the RTL_REGISTRY_ constants.
    static const char16_t* const roots[] = {u"", u"\\Registry\\Machine\\System\\CurrentControlSet\\Services",
                                            u"\\Registry\\Machine\\System\\CurrentControlSet\\Control"};
    if (relativeTo > RTL_REGISTRY_CONTROL || !path)
        return STATUS_INVALID_PARAMETER;
    std::u16string full = roots[relativeTo];
    // Under RTL_REGISTRY_SERVICES, "Foo" and "\Foo" both end in "\Services\Foo". An absolute path
    // gets no separator added, so one that lacks it fails in FullPath.
    if (relativeTo != RTL_REGISTRY_ABSOLUTE && path[0] != u'\\')
        full += u"\\";
    full += path;
    // Borrows the buffer of full, which must stay unchanged until ZwCreateKey returns.
    UNICODE_STRING name = {static_cast<USHORT>(full.size() * sizeof(WCHAR)),
                           static_cast<USHORT>(full.size() * sizeof(WCHAR)), full.data()};
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE key;
    NTSTATUS status = ZwCreateKey(&key, KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr);
    if (!NT_SUCCESS(status))
        return status;
    std::u16string value = valueName ? valueName : u"";
    UNICODE_STRING valueText = {static_cast<USHORT>(value.size() * sizeof(WCHAR)),
                                static_cast<USHORT>(value.size() * sizeof(WCHAR)), value.data()};
    status = ZwSetValueKey(key, &valueText, 0, valueType, valueData, valueLength);
    // Closed whether or not the write succeeded, or the handle would leak; the caller gets the
    // status of the write.
    ZwClose(key);
    return status;
}

// The store is not owned: whoever sets it keeps it alive while it is in place. Handles opened
// earlier carry on, their paths now looked up in the new store.
void KernelSetRegistryStore(KernelRegistryStore* newStore)
{
    std::lock_guard<std::mutex> guard(storeLock);
    store = newStore;
}
