/*
 * Creates COM objects from libraries recorded under HKEY_CLASSES_ROOT and converts GUIDs to and
 * from text. Registration writes a class key and its InprocServer32 subkey; creation reads the
 * library path back, loads the library, fetches its class factory and asks that for the object.
 * Both sides build the key name from the same GUID text, so a class is found only under the exact
 * form StringFromGUID2 prints.
 */
#include "Platform/Com/ComClient.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Core/WinError.h"

#include <cstdio>
#include <string>
#include "Platform/Text/HexDigit.h"

namespace
{
std::u16string ClassKeyPath(REFCLSID clsid)
{
    // The braced GUID takes 38 characters and a terminator, so 40 is enough and StringFromGUID2
    // cannot refuse the size.
    WCHAR text[40];
    StringFromGUID2(clsid, text, 40);
    return std::u16string(u"CLSID\\") + text;
}

// A text value below HKEY_CLASSES_ROOT: ERROR_SUCCESS with the text (empty when it is no text),
// ERROR_FILE_NOT_FOUND when the key or value is missing, else the registry's error.
LONG ReadText(const std::u16string& keyPath, const WCHAR* name, std::u16string* text)
{
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    // The size offered is one character short of the zeroed buffer, 2046 of 2048 bytes, so a value
    // stored without a terminator still ends in a zero.
    WCHAR value[1024] = {};
    DWORD size = sizeof(value) - sizeof(WCHAR), type = 0;
    status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    // For a value of another type the call succeeds and leaves *text as the caller passed it, so
    // callers pass an empty string.
    if (status == ERROR_SUCCESS && type == REG_SZ)
        *text = value;
    return status;
}

LONG SetText(HKEY key, const WCHAR* name, const WCHAR* text)
{
    std::u16string value(text ? text : u"");
    // The registry counts bytes and the terminator is stored too: "Apartment", 9 characters, is
    // written as 20 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
}

}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::u16string path = Platform::InprocServerPath(clsid);
    // A registry error also yields an empty path, so it is reported as an unregistered class.
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    // Whoever could write the class's registration could otherwise choose what runs in the
    // host: only a library of root's (or the host's own account's) is loaded.
    std::string refusal;
    HMODULE library = Platform::LoadPlacedLibrary(path.c_str(), &refusal);
    // The refusal text tells the two failures apart: with text the library was turned down,
    // without it the library could not be loaded.
    if (!library && !refusal.empty())
    {
        OutputDebugStringA(("the class's server is not loaded: " + refusal + "\n").c_str());
        return E_ACCESSDENIED;
    }
    if (!library)
        return CO_E_DLLNOTFOUND;
    auto getClassObject = reinterpret_cast<DllGetClassObjectFunction>(GetProcAddress(library, "DllGetClassObject"));
    if (!getClassObject)
        return CO_E_ERRORINDLL;
    IClassFactory* factory = nullptr;
    HRESULT result = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    // A library may report success and still hand back no factory; that must not be dereferenced.
    if (!factory)
        return CO_E_ERRORINDLL;
    result = factory->CreateInstance(outer, riid, ppv);
    // The factory was needed for this one object only. Its reference is dropped whether or not
    // creation worked.
    factory->Release();
    return result;
}

int StringFromGUID2(REFIID guid, WCHAR* text, int size)
{
    if (!text || size < 39)
        return 0;
    char narrow[40];
    std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    // The text is plain ASCII, so widening each character is enough; the 39th is the terminator.
    for (int i = 0; i < 39; ++i)
        text[i] = static_cast<WCHAR>(narrow[i]);
    return 39;
}

// Checks the whole text against the shape while collecting its 32 digits, and writes to *clsid
// only after that, so a rejected text leaves it unchanged.
HRESULT CLSIDFromString(const WCHAR* text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    // {8-4-4-4-12}: the positions of the dashes, and the digits in between.
    static const char kShape[] = "{########-####-####-####-############}";
    uint8_t digits[32];
    int n = 0;
    for (int i = 0; kShape[i]; ++i)
    {
        // Stops at an early terminator, so a short text is not read past its end.
        if (text[i] == 0)
            return E_INVALIDARG;
        if (kShape[i] == '#')
        {
            int d = Platform::HexDigit(text[i]);
            if (d < 0)
                return E_INVALIDARG;
            digits[n++] = static_cast<uint8_t>(d);
        }
        else if (text[i] != static_cast<WCHAR>(kShape[i]))
            return E_INVALIDARG;
    }
    // Index 38, just past the closing brace, must be the terminator; trailing characters are
    // rejected.
    if (text[sizeof(kShape) - 1] != 0)
        return E_INVALIDARG;
    // Joins count digits, most significant first: the digits 1 and A give 0x1A.
    auto value = [&](int first, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 4) | digits[first + i];
        return v;
    };
    clsid->Data1 = value(0, 8);
    clsid->Data2 = static_cast<uint16_t>(value(8, 4));
    clsid->Data3 = static_cast<uint16_t>(value(12, 4));
    // Dashes were not stored, so the last two groups lie together as digits 16 to 31, two for each
    // byte.
    for (int i = 0; i < 8; ++i)
        clsid->Data4[i] = static_cast<uint8_t>(value(16 + 2 * i, 2));
    return S_OK;
}

namespace Platform
{
std::u16string InprocServerPath(REFCLSID clsid)
{
    InprocServer server;
    return ReadInprocServer(clsid, &server) == ERROR_SUCCESS ? server.Path : std::u16string();
}

LONG ReadInprocServer(REFCLSID clsid, InprocServer* server)
{
    *server = {};
    const std::u16string path = ClassKeyPath(clsid);
    HKEY classKey = nullptr;
    // The class key is opened by itself first, since below a missing key and a missing value give
    // the same error and both are forgiven.
    if (LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &classKey))
        return status;
    RegCloseKey(classKey);
    // A registration cut short is there, holding less: a text it lacks reads empty.
    const struct
    {
        std::u16string Key;
        const WCHAR* Name;
        std::u16string* Text;
    } texts[] = {{path, u"", &server->Description},
                 {path + u"\\InprocServer32", u"", &server->Path},
                 {path + u"\\InprocServer32", u"ThreadingModel", &server->ThreadingModel}};
    for (const auto& text : texts)
        if (LONG status = ReadText(text.Key, text.Name, text.Text); status && status != ERROR_FILE_NOT_FOUND)
            return status;
    return ERROR_SUCCESS;
}

// Stops at the first error and returns it, keeping what was already written; ReadInprocServer then
// shows the lacking texts as empty.
LONG RegisterInprocServer(REFCLSID clsid, const WCHAR* libraryPath, const WCHAR* description)
{
    HKEY classKey = nullptr, serverKey = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &classKey, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    status = SetText(classKey, u"", description);
    if (status == ERROR_SUCCESS)
        status =
            RegCreateKeyExW(classKey, u"InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &serverKey, nullptr);
    if (status == ERROR_SUCCESS)
    {
        status = SetText(serverKey, u"", libraryPath);
        if (status == ERROR_SUCCESS)
            status = SetText(serverKey, u"ThreadingModel", kInprocThreadingModel);
        RegCloseKey(serverKey);
    }
    RegCloseKey(classKey);
    return status;
}

LONG UnregisterInprocServer(REFCLSID clsid)
{
    std::u16string path = ClassKeyPath(clsid);
    // The subkey goes first because a key that still has subkeys cannot be deleted. Its result is
    // ignored, so the class key's deletion alone decides what is returned.
    RegDeleteKeyW(HKEY_CLASSES_ROOT, (path + u"\\InprocServer32").c_str());
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, path.c_str());
}
}
