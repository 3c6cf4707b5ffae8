/*
 * Stores and reads binary settings in the registry under HKEY_CURRENT_USER, with one key for each
 * section. SetRegistryKey supplies the two names the key path is built from; while the registry
 * key name is null, both the write and the read return FALSE. An opened key goes straight into a
 * scope holder, so the later returns close it.
 */
#include "Platform/Gui/Mfc/WinApp.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"

#include <memory>
#include <string>

namespace
{
// Closes the key when the scope ends.
struct KeyCloser
{
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using KeyHolder = std::unique_ptr<HKEY__, KeyCloser>;

std::u16string SectionPath(const CWinApp& app, LPCWSTR section)
{
    // Names Vendor and App with section Layout give Software\Vendor\App\Layout.
    return u"Software\\" + std::u16string(app.m_pszRegistryKey) + u"\\" + app.m_pszProfileName + u"\\" + section;
}
}

void CWinApp::SetRegistryKey(LPCWSTR company)
{
    mRegistryKey = company ? company : u"";
    mProfileName = m_pszAppName ? m_pszAppName : u"";
    // These pointers look into the member strings, so they are taken after both assignments and
    // must be renewed whenever a string changes.
    m_pszRegistryKey = mRegistryKey.c_str();
    m_pszProfileName = mProfileName.c_str();
}

BOOL CWinApp::WriteProfileBinary(LPCWSTR section, LPCWSTR entry, const BYTE* data, UINT bytes)
{
    // Null data is accepted with zero bytes, which stores an empty value.
    if (!m_pszRegistryKey || !section || !entry || (!data && bytes))
        return FALSE;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(*this, section).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return FALSE;
    KeyHolder holder(key);
    return RegSetValueExW(key, entry, 0, REG_BINARY, data, bytes) == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL CWinApp::GetProfileBinary(LPCWSTR section, LPCWSTR entry, BYTE** data, UINT* bytes)
{
    if (!data || !bytes)
        return FALSE;
    *data = nullptr;
    *bytes = 0;
    if (!m_pszRegistryKey || !section || !entry)
        return FALSE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(*this, section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return FALSE;
    KeyHolder holder(key);
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer this read yields only the type and the size.
    if (RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY)
        return FALSE;
    // An empty value still gets one byte, so success hands out a non-null block, which the caller
    // must free with delete[].
    auto block = std::make_unique<BYTE[]>(size ? size : 1);
    // The value may change between the two reads: only the second one's size counts.
    if (RegQueryValueExW(key, entry, nullptr, &type, block.get(), &size) != ERROR_SUCCESS || type != REG_BINARY)
        return FALSE;
    *data = block.release();
    *bytes = size;
    return TRUE;
}
