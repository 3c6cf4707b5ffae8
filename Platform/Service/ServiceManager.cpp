// The service control manager's database: one record per service in the registry store, and a
// systemd unit beside it when a unit folder is named.
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "Platform/Service/ServiceUnit.h"
#include "Platform/Service/WinSvc.h"
#include "Platform/Text/WideChar.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

namespace
{
const WCHAR kServicesKey[] = u"System\\CurrentControlSet\\Services";

// What an SC_HANDLE points to. Manager tells the two kinds apart, and no registry key stays open
// in it: calls on a service find its record anew by Name.
struct ServiceHandle
{
    bool Manager;
    std::u16string Name; // services only
};

// Handles that were issued and not closed: a stale or made-up handle is refused, never used.
struct Handles
{
    std::mutex Lock;
    std::set<SC_HANDLE> Open;
};

// Never destroyed, so handles can still be checked and closed while other static objects are torn
// down at exit.
Handles& TheHandles()
{
    static Handles* handles = new Handles;
    return *handles;
}

SC_HANDLE Issue(bool manager, std::u16string name)
{
    auto handle = reinterpret_cast<SC_HANDLE>(new ServiceHandle{manager, std::move(name)});
    std::lock_guard<std::mutex> guard(TheHandles().Lock);
    TheHandles().Open.insert(handle);
    return handle;
}

// The object behind a handle of the kind asked for; null with ERROR_INVALID_HANDLE otherwise.
const ServiceHandle* Lookup(SC_HANDLE handle, bool manager)
{
    std::lock_guard<std::mutex> guard(TheHandles().Lock);
    // Membership is tested first: only then is the pointer known to be one that Issue made and may
    // be read for its kind.
    if (!TheHandles().Open.count(handle) || reinterpret_cast<ServiceHandle*>(handle)->Manager != manager)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return reinterpret_cast<ServiceHandle*>(handle);
}

// The name becomes one key in the registry path and the file name of the control socket, so a
// separator would lead elsewhere. The dispatcher sets the same limits: 256 characters pass, 257 do
// not.
bool ValidServiceName(LPCWSTR name)
{
    if (!name || !*name || wcslen(name) > 256)
        return false;
    for (const WCHAR* c = name; *c; ++c)
        if (*c == u'/' || *c == u'\\')
            return false;
    return true;
}

std::u16string RecordPath(const std::u16string& name)
{
    return std::u16string(kServicesKey) + u"\\" + name;
}

bool SetText(HKEY key, LPCWSTR name, DWORD type, const std::u16string& text)
{
    // The size is in bytes and counts the closing null: "auto" is stored as 10 bytes.
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, LPCWSTR name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

// Deletes the key with everything below it.
LSTATUS DeleteTree(HKEY parent, const std::u16string& name)
{
    HKEY key;
    LSTATUS status = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
        return status;
    for (;;)
    {
        WCHAR child[256];
        DWORD length = 256;
        // Index 0 each time: the child found is deleted before the next look, which moves the
        // following one to the front. Counting upwards would skip children.
        if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        status = DeleteTree(key, child);
        // A child that cannot be deleted must end the loop, which would otherwise find it at index
        // 0 again and again; its error is passed up and the parent key stays.
        if (status != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS || status == ERROR_NO_MORE_ITEMS ? RegDeleteKeyW(parent, name.c_str()) : status;
}
}

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess)
{
    if ((machineName && *machineName) || (databaseName && *databaseName))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Any right beyond connecting and listing counts as a wish to change something and needs root:
    // SC_MANAGER_CONNECT alone passes this test for every user, but not with a further right
    // added.
    bool changes = (desiredAccess & ~(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE)) != 0;
    if (changes && geteuid() != 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // Creating the key opens it when it exists, so this both readies the store on first use and
    // reports one that cannot be used. The key itself is not needed further.
    HKEY services;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &services, nullptr);
    if (status != ERROR_SUCCESS)
    {
        SetLastError(static_cast<DWORD>(status));
        return nullptr;
    }
    RegCloseKey(services);
    return Issue(true, {});
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR password)
{
    if (!Lookup(manager, true))
        return nullptr;
    if (!ValidServiceName(serviceName))
    {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!binaryPathName || !*binaryPathName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name = serviceName;
    std::u16string path = RecordPath(name);
    HKEY key;
    // One call creates or opens, and the disposition tells which happened, so no separate look
    // beforehand is needed and an existing record is left unchanged.
    DWORD disposition = 0;
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS)
    {
        SetLastError(static_cast<DWORD>(status));
        return nullptr;
    }
    if (disposition != REG_CREATED_NEW_KEY)
    {
        RegCloseKey(key);
        SetLastError(ERROR_SERVICE_EXISTS);
        return nullptr;
    }
    std::u16string display = displayName && *displayName ? displayName : serviceName;
    std::u16string account = serviceStartName && *serviceStartName ? serviceStartName : u"LocalSystem";
    bool written = SetText(key, u"ImagePath", REG_SZ, binaryPathName) &&
                   SetText(key, u"DisplayName", REG_SZ, display) && SetNumber(key, u"Start", startType) &&
                   SetNumber(key, u"Type", serviceType) && SetNumber(key, u"ErrorControl", errorControl) &&
                   SetText(key, u"ObjectName", REG_SZ, account);
    RegCloseKey(key);
    DWORD unitError = ERROR_SUCCESS;
    if (written)
        unitError = Platform::WriteServiceUnit(name, display, binaryPathName, startType);
    // A half-made service is undone: a record left behind would make the next attempt with this
    // name fail with ERROR_SERVICE_EXISTS. SetText and SetNumber tell only success or failure, so
    // a failed write gets the general registry error, while a unit's error is passed on.
    if (!written || unitError != ERROR_SUCCESS)
    {
        DeleteTree(HKEY_LOCAL_MACHINE, path);
        SetLastError(written ? unitError : ERROR_REGISTRY_IO_FAILED);
        return nullptr;
    }
    return Issue(false, name);
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess)
{
    if (!Lookup(manager, true))
        return nullptr;
    if (!ValidServiceName(serviceName))
    {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RecordPath(serviceName).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    RegCloseKey(key);
    return Issue(false, serviceName);
}

// The handle outlives the record and must still be closed with CloseServiceHandle; deleting the
// service does not take it out of the open set.
BOOL DeleteService(SC_HANDLE service)
{
    const ServiceHandle* handle = Lookup(service, false);
    if (!handle)
        return FALSE;
    LSTATUS status = DeleteTree(HKEY_LOCAL_MACHINE, RecordPath(handle->Name));
    if (status != ERROR_SUCCESS)
    {
        SetLastError(status == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<DWORD>(status));
        return FALSE;
    }
    DWORD unitError = Platform::RemoveServiceUnit(handle->Name);
    if (unitError != ERROR_SUCCESS)
    {
        SetLastError(unitError);
        return FALSE;
    }
    return TRUE;
}

BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info)
{
    const ServiceHandle* handle = Lookup(service, false);
    if (!handle)
        return FALSE;
    if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key;
    LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, RecordPath(handle->Name).c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status != ERROR_SUCCESS)
    {
        SetLastError(status == ERROR_FILE_NOT_FOUND ? ERROR_SERVICE_DOES_NOT_EXIST : static_cast<DWORD>(status));
        return FALSE;
    }
    LPCWSTR description = static_cast<SERVICE_DESCRIPTIONW*>(info)->lpDescription;
    // An empty or null description removes the value. Removing one that was never set counts as
    // done, since only an I/O failure is taken as an error.
    bool done = description && *description ? SetText(key, u"Description", REG_SZ, description)
                                            : RegDeleteValueW(key, u"Description") != ERROR_REGISTRY_IO_FAILED;
    RegCloseKey(key);
    if (!done)
    {
        SetLastError(ERROR_REGISTRY_IO_FAILED);
        return FALSE;
    }
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    const ServiceHandle* handle = Lookup(service, false);
    if (!handle)
        return FALSE;
    // Zeroed, because SendServiceControl fills it only from a whole answer: with no service
    // running the caller gets zeros, while a service that refuses the control still reports its
    // current state.
    SERVICE_STATUS answered{};
    DWORD error = Platform::SendServiceControl(handle->Name, control, 0, nullptr, 0, &answered);
    if (status)
        *status = answered;
    if (error != ERROR_SUCCESS)
    {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    {
        std::lock_guard<std::mutex> guard(TheHandles().Lock);
        // Taking the handle out of the set under the lock decides who frees it: a second close of
        // the same handle finds nothing and is refused, so the object is deleted once.
        if (!TheHandles().Open.erase(handle))
        {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete reinterpret_cast<ServiceHandle*>(handle);
    return TRUE;
}
