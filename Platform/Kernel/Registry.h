#pragma once
// The driver's registry calls. Keys are named by their kernel paths ("\Registry\Machine\...",
// compared without regard to case); values are typed byte strings. Where the keys are kept is
// a seam of its own (RegistryStore.h): the machine's registry store, where "\Registry\Machine"
// is HKEY_LOCAL_MACHINE (MachineRegistryStore.h).
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/UnicodeString.h"

using HANDLE = void*;
using PHANDLE = HANDLE*;
using ACCESS_MASK = ULONG;
using PULONG = ULONG*;

constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001;
constexpr ACCESS_MASK KEY_SET_VALUE = 0x0002;
constexpr ACCESS_MASK KEY_READ = 0x20019;
constexpr ACCESS_MASK KEY_WRITE = 0x20006;
constexpr ACCESS_MASK KEY_ALL_ACCESS = 0xF003F;

constexpr ULONG REG_NONE = 0;
constexpr ULONG REG_SZ = 1;
constexpr ULONG REG_BINARY = 3;
constexpr ULONG REG_DWORD = 4;

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x200;
constexpr ULONG REG_OPTION_NON_VOLATILE = 0;

struct OBJECT_ATTRIBUTES
{
    ULONG Length;
    HANDLE RootDirectory; // a key handle the name is relative to, or null
    PUNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                       PVOID security)
{
    attributes->Length = sizeof(OBJECT_ATTRIBUTES);
    attributes->RootDirectory = root;
    attributes->ObjectName = name;
    attributes->Attributes = flags;
    attributes->SecurityDescriptor = security;
    attributes->SecurityQualityOfService = nullptr;
}

enum KEY_VALUE_INFORMATION_CLASS
{
    KeyValueBasicInformation = 0,
    KeyValueFullInformation = 1,
    KeyValuePartialInformation = 2,
};

struct KEY_VALUE_FULL_INFORMATION
{
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataOffset; // from the start of this record
    ULONG DataLength;
    ULONG NameLength; // bytes
    WCHAR Name[1];    // not terminated; the data follows at DataOffset
};

struct KEY_VALUE_PARTIAL_INFORMATION
{
    ULONG TitleIndex;
    ULONG Type;
    ULONG DataLength;
    UCHAR Data[1];
};

constexpr ULONG REG_CREATED_NEW_KEY = 1;
constexpr ULONG REG_OPENED_EXISTING_KEY = 2;

// PASSIVE_LEVEL. STATUS_OBJECT_NAME_NOT_FOUND for a missing key or value; a short buffer
// gives STATUS_BUFFER_TOO_SMALL (nothing fits) or STATUS_BUFFER_OVERFLOW (the fixed part
// fits), with the size needed in *resultLength.
NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes);
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG titleIndex,
                     PUNICODE_STRING keyClass, ULONG options, PULONG disposition);
NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS informationClass,
                         PVOID information, ULONG length, PULONG resultLength);
NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG titleIndex, ULONG type, PVOID data, ULONG dataSize);
NTSTATUS ZwDeleteValueKey(HANDLE key, PUNICODE_STRING valueName);
NTSTATUS ZwClose(HANDLE handle);

// Relative roots of RtlWriteRegistryValue.
constexpr ULONG RTL_REGISTRY_ABSOLUTE = 0;
constexpr ULONG RTL_REGISTRY_SERVICES = 1; // \Registry\Machine\System\CurrentControlSet\Services
constexpr ULONG RTL_REGISTRY_CONTROL = 2;  // \Registry\Machine\System\CurrentControlSet\Control
// Creates the key as needed and writes the value.
NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength);
