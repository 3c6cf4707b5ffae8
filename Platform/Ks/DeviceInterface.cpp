#include "Platform/Ks/KsInternal.h"
#include "Platform/Ks/LocalSocket.h"
#include "Platform/Win32/MachineRoot.h"

#include <cstdio>
#include <map>
#include <unistd.h>

namespace
{
std::mutex interfacesLock;
std::map<std::string, int> listeners; // interface path -> its listening socket
std::function<void(const KsInterfaceReport&)> observer;

std::string InterfaceFolder()
{
    return Platform::RunFolder() + "/ks";
}

std::string InterfacePath(const KsFactoryState* factory, const GUID& category)
{
    std::string path = "\\\\?\\" + factory->Device->InstancePath + "#" + KsGuidText(category);
    if (!factory->Reference.empty())
        path += "\\" + factory->Reference;
    return path;
}

void Report(bool arrived, const GUID& category, const std::string& path)
{
    std::function<void(const KsInterfaceReport&)> current;
    {
        std::lock_guard<std::mutex> guard(interfacesLock);
        current = observer;
    }
    if (current)
        current({arrived, category, path});
}

bool Register(const GUID& category, const std::string& path)
{
    std::string error;
    int fd = Platform::ListenLocalSocket(InterfaceFolder(), KsInterfaceSocketName(path), &error);
    if (fd < 0)
    {
        DbgPrint("ks: device interface %s cannot be reached: %s\n", path.c_str(), error.c_str());
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(interfacesLock);
        listeners[path] = fd;
    }
    Report(true, category, path);
    return true;
}

void Withdraw(const GUID& category, const std::string& path)
{
    {
        std::lock_guard<std::mutex> guard(interfacesLock);
        auto found = listeners.find(path);
        if (found != listeners.end())
        {
            close(found->second);
            listeners.erase(found);
        }
    }
    Platform::RemoveLocalSocket(InterfaceFolder(), KsInterfaceSocketName(path));
    Report(false, category, path);
}
}

void KsUpdateDeviceInterfaces(KsFactoryState* factory)
{
    const KSFILTER_DESCRIPTOR* descriptor = factory->Public.FilterDescriptor;
    bool wanted = factory->ClassesOn && factory->Device->Public.Started && !factory->Device->SurpriseRemoved;
    if (wanted && factory->Registered.empty())
    {
        for (ULONG i = 0; i < descriptor->CategoriesCount; ++i)
        {
            std::string path = InterfacePath(factory, descriptor->Categories[i]);
            if (Register(descriptor->Categories[i], path))
                factory->Registered.push_back(path);
        }
    }
    else if (!wanted && !factory->Registered.empty())
    {
        for (ULONG i = 0; i < descriptor->CategoriesCount; ++i)
        {
            std::string path = InterfacePath(factory, descriptor->Categories[i]);
            for (const std::string& registered : factory->Registered)
                if (registered == path)
                    Withdraw(descriptor->Categories[i], path);
        }
        factory->Registered.clear();
    }
}

void KsSetInterfaceObserver(std::function<void(const KsInterfaceReport&)> newObserver)
{
    std::lock_guard<std::mutex> guard(interfacesLock);
    observer = std::move(newObserver);
}

std::string KsInterfaceSocketName(const std::string& path)
{
    // Interface paths are longer than a socket address allows; their lower-case form, hashed
    // (64-bit FNV-1a), names the socket. Both sides compute it from the path alone.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : path)
    {
        hash ^= static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 0x100000001b3ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

std::string KsGuidText(const GUID& guid)
{
    char text[39];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}
