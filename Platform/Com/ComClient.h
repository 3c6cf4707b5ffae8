#pragma once
// A host's side of in-process COM: classes registered under HKEY_CLASSES_ROOT\CLSID in the
// registry store, created by loading the library their InprocServer32 value names, and the
// text form of GUIDs.
#include "Platform/Com/Unknwn.h"

#include <string>

// Loads the class's library, which stays loaded to the end of the process (the framework's
// process-wide objects inside a library live in its image), and asks its class factory for
// an object.
// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_DLLNOTFOUND when its library
// does not load, CO_E_ERRORINDLL when it exports no DllGetClassObject; otherwise the result
// of the library.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case and its terminator: 39 characters;
// 0 when `size` is too small.
int StringFromGUID2(REFIID guid, WCHAR* text, int size);
// Reads that form (either case); E_INVALIDARG for anything else.
HRESULT CLSIDFromString(const WCHAR* text, CLSID* clsid);

namespace Platform
{
// Records the class as the installer does: HKEY_CLASSES_ROOT\CLSID\{...} with the
// description as its default value, and its InprocServer32 subkey naming the library.
// ERROR_SUCCESS or the registry's error.
LONG RegisterInprocServer(REFCLSID clsid, const WCHAR* libraryPath, const WCHAR* description);
LONG UnregisterInprocServer(REFCLSID clsid);
// The library the class's InprocServer32 names; empty when the class is not registered.
std::u16string InprocServerPath(REFCLSID clsid);

// A class's registration as RegisterInprocServer writes it, each text empty where it is missing.
struct InprocServer
{
    std::u16string Description;
    std::u16string Path;
    std::u16string ThreadingModel;
};
// The threading model RegisterInprocServer records.
constexpr char16_t kInprocThreadingModel[] = u"Apartment";
// ERROR_SUCCESS with what the registration holds; ERROR_FILE_NOT_FOUND when the class is not
// registered; else the registry's error (the store could not be read).
LONG ReadInprocServer(REFCLSID clsid, InprocServer* server);
}
