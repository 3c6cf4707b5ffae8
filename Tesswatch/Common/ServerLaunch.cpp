/*
 * Turns a device's id text into a running server process. The program's path comes from two
 * registry values, or from the service's own folder when those lead to no file; it then passes the
 * signature check, and the start is given the checked object rather than the path. Each step that
 * fails ends the launch with its own text, so an empty result means the process was started.
 */
#include "Tesswatch/Common/ServerLaunch.h"

#include "Platform/Files/FilePaths.h"
#include "Platform/Files/FileSystem.h"
#include "Platform/Processes/Modules.h"
#include "Platform/Service/CheckedProgram.h"
#include "Platform/Service/VerifiedStart.h"
#include "Tesslink/Common/DriverKey.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/VariantEx.h"

#include <algorithm>

namespace ServerLaunch
{
namespace
{
HRESULT ReadText(VX::LRegistryKey& key, const VX::StringW& name, VX::StringW& text)
{
    VX::VariantEx value;
    HRESULT result = key.GetValue(name, value);
    if (result != S_OK)
        return result;
    // A value stored as another type, such as a number, is taken in its text form rather than
    // refused.
    text = value.GetType() == VX::VariantType::String ? VX::StringW(value.GetStringPtr()) : value.ToString();
    return S_OK;
}

// "Tesshub" in the folder of the service's own program file.
VX::StringW OwnFolderServer()
{
    WCHAR buffer[4096];
    DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    // A path too long for the buffer gives a length of 4096; the cap at 4095 leaves out the
    // terminator.
    VX::StringW path(buffer, static_cast<int32_t>(std::min<DWORD>(length, 4095)));
    // Either kind of separator may end the folder; the + 1 below keeps it, so the name can be
    // appended directly.
    int32_t folderEnd = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
    VX::StringW server = path.Mid(0, folderEnd + 1);
    server += u"Tesshub";
    return server;
}

bool IsFile(const VX::StringW& path)
{
    DWORD attributes = GetFileAttributesW(path.GetString());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}

HRESULT GetAppPath(const VX::StringW& valueName, VX::StringW& path, bool otherView)
{
    VX::LRegistryKey driverKey(VX::LRegistryKey::LocalMachine, VX::StringW(Tesslink::kDriverKeyPath),
                               otherView ? 1 : 0);
    VX::StringW softwarePath, value;
    HRESULT result = ReadText(driverKey, VX::StringW(u"SoftwarePath"), softwarePath);
    // The result keeps the first failure, and `path` is written only after both reads succeeded.
    if (result == S_OK)
        result = ReadText(driverKey, valueName, value);
    if (result != S_OK)
        return result;
    // Both "C:\App" and "C:\App\\" with the value "x.exe" give "C:\App\x.exe".
    int32_t end = softwarePath.GetLength();
    while (end > 0 && softwarePath.GetString()[end - 1] == u'\\')
        --end;
    path = softwarePath.Mid(0, end);
    path += u"\\";
    path += value;
    return S_OK;
}

std::vector<std::string> ServerArguments(const VX::StringW& program, const VX::StringW& idString)
{
    VX::StringW argument(u"DeviceID=");
    argument += idString;
    return {Platform::NativePath(program.GetString()), argument.ToNarrow().GetString()};
}

VX::StringW LaunchServer(const VX::StringW& idString)
{
    VX::StringW program;
    // The fallback also covers registry values that were read but name no file. The check after it
    // looks at whichever path was chosen, so the error names the fallback's path when neither
    // exists.
    if (GetAppPath(VX::StringW(u"DriverInterface"), program) != S_OK || !IsFile(program))
        program = OwnFolderServer();
    if (!IsFile(program))
        return VX::StringW::Format(u"DriverInterface does not exist (%s)", program.GetString());

    // Whatever file the registry names, only the server's signature starts it as the server.
    Platform::CheckedProgram checked(Platform::NativePath(program.GetString()), "Tesshub");
    if (!checked.Trusted())
    {
        VX::StringW error =
            VX::StringW::Format(u"LaunchApp(): signature verification failed for file %s", program.GetString());
        error += u": ";
        error += VX::StringW(checked.Refusal().c_str());
        return error;
    }
    Platform::ProgramStart start;
    start.Arguments = ServerArguments(program, idString);
    start.Environment = Platform::CallerEnvironment();
    Platform::StartOutcome outcome = Platform::StartCheckedProgram(checked, start);
    if (!outcome.Error.empty())
    {
        VX::StringW error(u"CreateProcess failed: ");
        error += VX::StringW(outcome.Error.c_str());
        return error;
    }
    return VX::StringW();
}
}
