/*
 * Drives the kernel registry calls and checks that they agree with the platform's machine store.
 * Keys are created and opened by full \Registry paths, or written through RtlWriteRegistryValue by
 * paths relative to a root. The last test goes through both interfaces in turn, so a value written
 * on one side must be readable on the other. Each opened handle is closed before its variable is
 * used for the next key.
 */
#include "Platform/Kernel/RegistryStore.h"
#include "Platform/Kernel/Wdm.h"
#include "Platform/Registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The result points at the caller's text and does not copy it, so the text must outlive the
// returned string; the callers here pass literals.
UNICODE_STRING Name(const char16_t* text)
{
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, text);
    return name;
}

// The attributes hold a pointer to the local name, which is enough because both are used only
// within this call. With create set, an existing key is opened just as well, as ZwCreateKey does.
NTSTATUS Open(const char16_t* path, HANDLE* key, bool create)
{
    UNICODE_STRING name = Name(path);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
    return create ? ZwCreateKey(key, KEY_WRITE, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, nullptr)
                  : ZwOpenKey(key, KEY_READ, &attributes);
}

TEST(KernelRegistry, DriverValuesAreWrittenReadAndDeleted)
{
    const char16_t* path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX\\0102";
    HANDLE key;
    // Holds only while the store has no such key; the last test writes under the same path.
    EXPECT_EQ(Open(path, &key, /*create*/ false), STATUS_OBJECT_NAME_NOT_FOUND);
    ASSERT_EQ(Open(path, &key, /*create*/ true), STATUS_SUCCESS);
    UNICODE_STRING value = Name(u"CallbackDelay");
    ULONG stored = 7;
    ASSERT_EQ(ZwSetValueKey(key, &value, 0, REG_DWORD, &stored, sizeof stored), STATUS_SUCCESS);
    ZwClose(key);

    // Read back through the key opened under another case, with a buffer too short at first.
    ASSERT_EQ(
        Open(u"\\REGISTRY\\machine\\System\\CurrentControlSet\\Services\\varnethtolvarx\\0102", &key, /*create*/ false),
        STATUS_SUCCESS);
    alignas(8) BYTE buffer[64];
    ULONG needed = 0;
    // The name CallbackDelay has 13 characters and so takes 26 bytes by itself, more than the 24
    // offered. The call still reports the full size in needed, which the second query passes as
    // its buffer length.
    EXPECT_EQ(ZwQueryValueKey(key, &value, KeyValueFullInformation, buffer, 24, &needed), STATUS_BUFFER_OVERFLOW);
    ASSERT_LE(needed, sizeof buffer);
    ASSERT_EQ(ZwQueryValueKey(key, &value, KeyValueFullInformation, buffer, needed, &needed), STATUS_SUCCESS);
    auto* full = reinterpret_cast<KEY_VALUE_FULL_INFORMATION*>(buffer);
    EXPECT_EQ(full->Type, REG_DWORD);
    ASSERT_EQ(full->DataLength, 4u);
    ULONG read;
    // DataOffset counts from the start of the structure, as the data lies behind the
    // variable-length name.
    std::memcpy(&read, buffer + full->DataOffset, 4);
    EXPECT_EQ(read, 7u);

    EXPECT_EQ(ZwDeleteValueKey(key, &value), STATUS_SUCCESS);
    // The same handle still works after the deletion: the value is gone, the key is not.
    EXPECT_EQ(ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &needed),
              STATUS_OBJECT_NAME_NOT_FOUND);
    ZwClose(key);
}

TEST(KernelRegistry, WriteRegistryValueCreatesKeysUnderItsRoot)
{
    ULONG zero = 0;
    // The path is relative to the Control key of the current control set, as the full paths opened
    // below show. Both the category key and its parent are created on the way.
    ASSERT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_CONTROL, u"\\MediaCategories\\{6E7982E0-055C-4684-808A-6E481F5FA041}",
                                    u"Display", REG_BINARY, &zero, sizeof zero),
              STATUS_SUCCESS);
    HANDLE key;
    ASSERT_EQ(Open(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories", &key, /*create*/ false),
              STATUS_SUCCESS)
        << "parent keys exist too";
    ZwClose(key);
    ASSERT_EQ(Open(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\MediaCategories\\"
                   u"{6E7982E0-055C-4684-808A-6E481F5FA041}",
                   &key, /*create*/ false),
              STATUS_SUCCESS);
    // Written as "Display" and queried in lower case, so value names must match without regard to
    // case.
    UNICODE_STRING value = Name(u"display");
    alignas(8) BYTE buffer[32];
    ULONG needed;
    ASSERT_EQ(ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &needed), STATUS_SUCCESS);
    EXPECT_EQ(reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer)->Type, REG_BINARY);
    EXPECT_EQ(reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer)->DataLength, 4u);
    ZwClose(key);
}

TEST(KernelRegistry, DriverKeysLiveInTheMachineStore)
{
    DWORD delay = 9;
    ASSERT_EQ(RtlWriteRegistryValue(RTL_REGISTRY_SERVICES, u"VarnethTolvarX\\0102", u"CallbackDelay", REG_DWORD, &delay,
                                    sizeof delay),
              STATUS_SUCCESS);
    // What every program of the machine reads under HKEY_LOCAL_MACHINE.
    uint32_t error = 0;
    auto store = Platform::RegistryStore::Get(Platform::RegistryStoreKind::Machine, &error);
    ASSERT_TRUE(store) << error;
    Platform::RegistryKeyId id;
    // The store's calls return 0 for success, unlike the NTSTATUS names used above.
    ASSERT_EQ(store->FindKey(u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\VarnethTolvarX\\0102", &id),
              0u);
    Platform::RegistryValue value;
    ASSERT_EQ(store->QueryValue(id, u"CallbackDelay", &value), 0u);
    EXPECT_EQ(value.Type, REG_DWORD);
    // The explicit length of 4 keeps the zero bytes, which would otherwise end the string. The
    // DWORD 9 is stored low byte first, as 09 00 00 00.
    EXPECT_EQ(value.Data, std::string("\x09\0\0\0", 4));

    // And what they write there, the driver reads.
    ASSERT_EQ(store->SetValue(id, u"CallbackDelay", REG_DWORD, std::string("\x05\0\0\0", 4)), 0u);
    HANDLE key;
    ASSERT_EQ(
        Open(u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX\\0102", &key, /*create*/ false),
        STATUS_SUCCESS);
    UNICODE_STRING name = Name(u"CallbackDelay");
    alignas(8) BYTE buffer[32];
    ULONG needed;
    ASSERT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, buffer, sizeof buffer, &needed), STATUS_SUCCESS);
    // The first byte is the low one, so 5 here means the driver sees the store's new value and not
    // the 9 written before.
    EXPECT_EQ(reinterpret_cast<KEY_VALUE_PARTIAL_INFORMATION*>(buffer)->Data[0], 5);
    ZwClose(key);

    // Even with create set, a path outside the known roots is refused and no key is made.
    EXPECT_EQ(Open(u"\\Registry\\Elsewhere\\Key", &key, /*create*/ true), STATUS_UNSUCCESSFUL)
        << "only the machine's and the users' keys exist";
}
}
