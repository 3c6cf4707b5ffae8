/*
 * Reads, writes and removes single text values under HKEY_LOCAL_MACHINE, and removes keys left
 * empty. WriteText and DeleteText both call ReadText first, and what it finds decides whether the
 * registry is touched at all. Each call opens its own key handle in the registry view the caller
 * names, so no state passes between calls. Results travel as LSTATUS codes, with a separate flag
 * that is true only after a real change.
 */
#include "Programs/Setup/RegistryTexts.h"

#include "Platform/Core/WinError.h"
#include "Platform/Text/TextConversion.h"
#include "Programs/Setup/SamePath.h"

#include <vector>

namespace Installation
{
namespace
{

// An open key, closed when it goes.
class OpenedKey
{
public:
    OpenedKey() = default;
    ~OpenedKey()
    {
        if (mKey)
            RegCloseKey(mKey);
    }
    // A copy would close the same handle twice.
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    HKEY* Out() { return &mKey; }
    HKEY Get() const { return mKey; }

private:
    HKEY mKey = nullptr;
};
}

LSTATUS ReadText(const RegistryText& where, std::u16string* text)
{
    OpenedKey key;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, where.KeyPath.c_str(), 0, KEY_READ | where.View, key.Out());
    DWORD type = 0, size = 0;
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExW(key.Get(), where.Name.c_str(), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return status;
    if (type != REG_SZ)
        return ERROR_INVALID_DATA;
    // The size counts bytes, so it is halved; the spare zeroed element keeps the buffer non-empty
    // even for a value of size 0.
    std::vector<WCHAR> data(size / sizeof(WCHAR) + 1, 0);
    status =
        RegQueryValueExW(key.Get(), where.Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status != ERROR_SUCCESS)
        return status;
    // Up to the terminator, when the writer counted one.
    size_t length = 0;
    // "abc" stored with its terminator has size 8 and stops at the zero after 3; stored without
    // one it has size 6 and stops at the bound, also 3.
    while (length < size / sizeof(WCHAR) && data[length])
        ++length;
    text->assign(data.data(), length);
    return ERROR_SUCCESS;
}

LSTATUS WriteText(const RegistryText& value, bool* written)
{
    *written = false;
    std::u16string current;
    // Any failed read, a value of another type included, falls through to the write, which
    // replaces it as REG_SZ.
    if (ReadText(value, &current) == ERROR_SUCCESS && current == value.Text)
        return ERROR_SUCCESS;
    OpenedKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, value.KeyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | value.View, nullptr, key.Out(), nullptr);
    if (status == ERROR_SUCCESS)
        status =
            RegSetValueExW(key.Get(), value.Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.Text.c_str()),
                           static_cast<DWORD>((value.Text.size() + 1) * sizeof(WCHAR)));
    *written = status == ERROR_SUCCESS;
    return status;
}

LSTATUS DeleteText(const RegistryText& value, bool* deleted)
{
    *deleted = false;
    std::u16string current;
    LSTATUS status = ReadText(value, &current);
    // These cases count as success with nothing deleted. The slower SamePath comparison runs only
    // when the texts differ and the value holds a path.
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_INVALID_DATA ||
        (status == ERROR_SUCCESS && current != value.Text &&
         !(value.IsPath && SamePath(Platform::Utf16ToUtf8(current.c_str(), current.size()),
                                    Platform::Utf16ToUtf8(value.Text.c_str(), value.Text.size())))))
        return ERROR_SUCCESS;
    OpenedKey key;
    // Another read error, such as denied access, skips both calls below and is returned as it is.
    if (status == ERROR_SUCCESS)
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, value.KeyPath.c_str(), 0, KEY_SET_VALUE | value.View, key.Out());
    if (status == ERROR_SUCCESS)
        status = RegDeleteValueW(key.Get(), value.Name.c_str());
    *deleted = status == ERROR_SUCCESS;
    return status;
}

LSTATUS DeleteKeyIfEmpty(const KeyInView& where, bool* deleted)
{
    *deleted = false;
    // The counts outlive the inner block, whose end closes the handle before the key is deleted.
    DWORD subKeys = 0, values = 0;
    {
        OpenedKey key;
        LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, where.Path.c_str(), 0, KEY_READ | where.View, key.Out());
        if (status == ERROR_FILE_NOT_FOUND)
            return ERROR_SUCCESS;
        if (status == ERROR_SUCCESS)
            status = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS)
            return status;
    }
    if (subKeys || values)
        return ERROR_SUCCESS;
    // The view is given again, since this call takes a path and not the handle opened above.
    LSTATUS status = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, where.Path.c_str(), where.View, 0);
    *deleted = status == ERROR_SUCCESS;
    return status;
}

std::string RegistryErrorText(LSTATUS status)
{
    return Platform::RegistryErrorText(status);
}
}
