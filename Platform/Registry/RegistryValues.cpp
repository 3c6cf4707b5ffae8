// Reading, writing and enumerating the values and sub-keys of an open key.
#include "Platform/Registry/Registry.h"
#include "Platform/Registry/RegistryKeyHandle.h"
#include "Platform/Core/WinError.h"

#include <cstring>

using namespace Platform;

namespace
{
// Fills target from the handle first, because the rights check reads it. On a failed check target
// may already be filled, so callers return at once and touch the store only on success.
uint32_t Target(HKEY key, REGSAM needed, RegistryKeyTarget* target)
{
    if (uint32_t error = ResolveRegistryKey(key, target))
        return error;
    return CheckRegistryAccess(*target, needed);
}

// The data into the caller's buffer, Windows' way: the size needed always, the bytes only
// when they fit.
uint32_t CopyData(const std::string& data, LPBYTE buffer, LPDWORD size)
{
    if (buffer && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    // The capacity is saved before *size is overwritten with the size needed. With 10 bytes of
    // data and *size = 4, the caller gets *size = 10, ERROR_MORE_DATA and an untouched buffer.
    DWORD available = *size;
    *size = static_cast<DWORD>(data.size());
    // No buffer but a size is a size query and succeeds. The value can grow before the second
    // call, so that call may still return ERROR_MORE_DATA.
    if (!buffer)
        return ERROR_SUCCESS;
    if (available < data.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, data.data(), data.size());
    return ERROR_SUCCESS;
}

// A name with its terminator into a buffer of *length characters; *length becomes the
// name's length.
uint32_t CopyName(const std::u16string& text, LPWSTR name, LPDWORD length)
{
    if (!name || !length)
        return ERROR_INVALID_PARAMETER;
    // The terminator counts on the way in but not on the way out: "Path" needs *length of at least
    // 5 and leaves 4. When it doesn't fit, *length stays as it was and doesn't tell the size
    // needed.
    if (*length < text.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_QUERY_VALUE, &target))
        return error;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    if (uint32_t error = target.Store->QueryValue(target.Id, RegistryText(name), &value))
        return error;
    // Set before the data is copied, so the caller learns the type even when the result is
    // ERROR_MORE_DATA.
    if (type)
        *type = value.Type;
    return CopyData(value.Data, data, dataSize);
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    // Null data with size 0 is allowed and stores an empty value. The size is in bytes, and the
    // data is stored as given, with no terminator added to strings.
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_SET_VALUE, &target))
        return error;
    std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
    return target.Store->SetValue(target.Id, RegistryText(name), type, bytes);
}

// Deleting a value asks for the same right as writing one, KEY_SET_VALUE.
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name)
{
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_SET_VALUE, &target))
        return error;
    return target.Store->DeleteValue(target.Id, RegistryText(name));
}

// The index is looked up afresh at each call, in name order. Deleting sub-key 0 moves the next one
// to 0, so a loop that deletes as it goes should stay at index 0. *nameLength must be reset to the
// buffer's capacity before each call.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                      LPDWORD classLength, PFILETIME lastWriteTime)
{
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_ENUMERATE_SUB_KEYS, &target))
        return error;
    std::u16string subKey;
    if (uint32_t error = target.Store->EnumKey(target.Id, index, &subKey))
        return error;
    if (uint32_t error = CopyName(subKey, name, nameLength))
        return error;
    // Must come before *classLength is zeroed, since the capacity tells whether there is room for
    // the terminator.
    if (keyClass && classLength && *classLength)
        keyClass[0] = 0; // classes are not kept
    if (classLength)
        *classLength = 0;
    if (lastWriteTime)
        *lastWriteTime = {};
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize)
{
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_QUERY_VALUE, &target))
        return error;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    RegistryValue value;
    if (uint32_t error = target.Store->EnumValue(target.Id, index, &value))
        return error;
    // The name is copied before the data, so ERROR_MORE_DATA can come from either buffer. If the
    // data was too small, *nameLength already holds the name's length and needs resetting before a
    // retry.
    if (uint32_t error = CopyName(value.Name, name, nameLength))
        return error;
    if (type)
        *type = value.Type;
    return CopyData(value.Data, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptorSize, PFILETIME lastWriteTime)
{
    RegistryKeyTarget target;
    if (uint32_t error = Target(key, KEY_QUERY_VALUE, &target))
        return error;
    RegistryKeyInfo info;
    if (uint32_t error = target.Store->QueryInfo(target.Id, &info))
        return error;
    if (keyClass && classLength && *classLength)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    if (subKeys)
        *subKeys = info.SubKeys;
    if (maxSubKeyLength)
        *maxSubKeyLength = info.MaxSubKeyNameLength;
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = info.Values;
    // Counted in characters, while maxValueLength is in bytes. A name buffer needs one more for
    // the terminator CopyName writes.
    if (maxValueNameLength)
        *maxValueNameLength = info.MaxValueNameLength;
    if (maxValueLength)
        *maxValueLength = info.MaxValueLength;
    if (securityDescriptorSize)
        *securityDescriptorSize = 0;
    if (lastWriteTime)
        *lastWriteTime = {};
    return ERROR_SUCCESS;
}
