#include "Tesslink/Common/ServerStart.h"

#include "Platform/Core/DebugOutput.h"
#include "Platform/Core/MachineRoot.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Processes/Processes.h"
#include "Tesslink/Common/DriverKey.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/Variant.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <algorithm>
#include <string>
#include <atomic>
#include <vector>

namespace
{
std::atomic<void*> gLibraryModule{nullptr};

// The file of a module, however long its path.
VX::StringW ModuleFileName(HMODULE module)
{
    std::vector<WCHAR> buffer(260);
    for (;;)
    {
        DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return VX::StringW();
        if (length < buffer.size() - 1)
            return VX::StringW(buffer.data(), static_cast<int32_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

VX::StringW DefaultServerPath()
{
    HMODULE module = static_cast<HMODULE>(gLibraryModule.load());
    if (!module)
        module = Platform::ModuleOfAddress(reinterpret_cast<const void*>(&DefaultServerPath));
    VX::StringW path = ModuleFileName(module);
    int32_t folderEnd = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    if (path.IsEmpty() || folderEnd < 0)
        return VX::StringW();
    VX::StringW server = path.Mid(0, folderEnd + 1);
    server += u"Tesshub";
    return server;
}

VX::StringW JoinInstallationPath(const VX::StringW& folder, const VX::StringW& program)
{
    // Joined as this system names paths, by one "/" whatever separators the folder ends in:
    // the started server's argv[0] is then a path a reader (or a second start) can use as it
    // stands.
    const char16_t* text = folder.GetString();
    int32_t end = folder.GetLength();
    while (end > 0 && (text[end - 1] == u'/' || text[end - 1] == u'\\'))
        --end;
    // An empty folder would name a program at the root, not the installation's.
    if (end == 0 || program.IsEmpty())
        return VX::StringW();
    VX::StringW path = folder.Mid(0, end);
    path += u"/";
    path += program;
    return path;
}

// Why the server's path may not be started: it must be absolute and name its program without a
// step back or in place ("..", "."), whatever the installation's values hold, so that the
// program is the one in the installation's folder and never depends on the caller's working
// folder. Empty when it may.
std::string PathFault(const VX::StringW& path)
{
    const std::string text = path.ToNarrow().GetString();
    if (text.empty() || (text[0] != '/' && text[0] != '\\'))
        return text + ": not an absolute path";
    for (size_t from = 0; from <= text.size();)
    {
        size_t to = text.find_first_of("/\\", from);
        if (to == std::string::npos)
            to = text.size();
        const std::string step = text.substr(from, to - from);
        if (step == "." || step == "..")
            return text + ": a path through \"" + step + "\"";
        from = to + 1;
    }
    return {};
}

bool ReadText(VX::LRegistryKey& key, const char16_t* name, VX::StringW& text)
{
    VX::VariantEx value;
    if (key.GetValue(VX::StringW(name), value) != S_OK)
        return false;
    text = value.GetType() == VX::VariantType::String ? VX::StringW(value.GetStringPtr()) : value.ToString();
    return true;
}
}

namespace Tesslink
{
void SetLibraryModule(void* module)
{
    gLibraryModule.store(module);
}
}

VX::StringW GetServerPath()
{
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath), 0);
    VX::StringW softwarePath, driverInterface;
    if (ReadText(driverKey, u"SoftwarePath", softwarePath) && ReadText(driverKey, u"DriverInterface", driverInterface))
        return JoinInstallationPath(softwarePath, driverInterface);
    return DefaultServerPath();
}

VX::StringW ServerCommandLine(const VX::StringW& path, const VX::StringW& idString)
{
    VX::StringW commandLine(u"\"");
    commandLine += path;
    commandLine += u"\" DeviceID=\"";
    commandLine += idString;
    commandLine += u"\"";
    return commandLine;
}

bool StartServer(const VX::StringW& idString, HANDLE* ended)
{
    // A device's server keeps the machine's records of the device: root starts it (the service,
    // or a program of root's), or the owner of a machine root of its own. A member of the
    // access group uses the server the service started, and starts none as itself.
    if (!Platform::CallerOwnsMachineRoot())
    {
        OutputDebugStringA("the device's server is not started: only root (the device monitor service) or the "
                           "machine root's owner starts it\n");
        return false;
    }
    VX::StringW path = GetServerPath();
    if (path.IsEmpty() || GetFileAttributesW(path.GetString()) == INVALID_FILE_ATTRIBUTES)
        return false;
    std::string fault = PathFault(path);
    if (!fault.empty())
    {
        OutputDebugStringA(("the device's server is not started: " + fault + "\n").c_str());
        return false;
    }
    VX::StringW commandLine = ServerCommandLine(path, idString);
    std::vector<WCHAR> writable(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
    PROCESS_INFORMATION process{};
    std::string refusal;
    if (!Platform::CreatePlacedProcess(path.GetString(), writable.data(), &process, &refusal))
    {
        if (!refusal.empty())
            OutputDebugStringA(("the device's server is not started: " + refusal + "\n").c_str());
        return false;
    }
    if (process.hThread)
        CloseHandle(process.hThread);
    if (ended)
        *ended = process.hProcess;
    else if (process.hProcess)
        CloseHandle(process.hProcess);
    return true;
}
