/*
 * Starts, runs and takes down the server of one device. ServerMain reads the device's id from the
 * command line and hands it to RunServer, which claims a system-wide mutex, builds the engine over
 * its store and gives it to the connection manager. The manager also receives the engine's
 * notifications, and the result of its run, or an error code, becomes the exit code. The mutex is
 * taken before the store is opened and released last, so servers of one device follow each other.
 */
#include "Tesshub/ServerApp/ServerProcess.h"

#include "Platform/Processes/CommandLine.h"
#include "Platform/Processes/DescriptorLimit.h"
#include "Platform/Core/DebugOutput.h"
#include "Platform/Processes/Mutexes.h"
#include "Platform/Core/WinError.h"
#include "Tesshub/ServerApp/ConnectionManager.h"
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"
#include "Tesshub/ServerApp/EngineInterface.h"
#include "Tesslink/Common/DeviceIdString.h"
#include "Tesslink/Common/PipeProtocol.h"
#include "ZIZizuzorir/System/OwnedHandle.h"

#include <exception>
#include <string>

using VX::RCPtr;
using VX::StringW;

namespace
{
constexpr char16_t kArgumentPrefix[] = u"DeviceID=";
constexpr char16_t kIdPrefix[] = u"DeviceID";
constexpr int32_t kIdDigits = 64;

bool IsHexDigit(WCHAR c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The length is checked first, 8 + 64 = 72 characters, so the loop meets exactly the 64 digits
// after the prefix. Either letter case passes.
bool IsDeviceIdString(const StringW& id)
{
    StringW prefix(kIdPrefix);
    if (id.GetLength() != prefix.GetLength() + kIdDigits || !id.StartsWith(prefix))
        return false;
    for (int32_t i = prefix.GetLength(); i < id.GetLength(); ++i)
        if (!IsHexDigit(id.GetString()[i]))
            return false;
    return true;
}
}

bool ParseServerCommandLine(LPCWSTR commandLine, StringW& idString)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(commandLine, &count);
    const StringW prefix(kArgumentPrefix);
    bool found = false;
    // Argument 0 is the program's name. The first match ends the search even when its id turns out
    // malformed, and idString then keeps that text although the result is false. A null array
    // skips the loop.
    for (int i = 1; arguments && i < count && !found; ++i)
    {
        StringW argument(arguments[i]);
        if (!argument.StartsWith(prefix))
            continue;
        idString = argument.Mid(prefix.GetLength());
        found = true;
    }
    LocalFree(arguments);
    return found && IsDeviceIdString(idString);
}

VX::DeviceIdentifier IdentifierFromIdString(const StringW& idString)
{
    VX::DeviceIdentifier identifier;
    GUID productKey, instanceKey;
    VX::ParseDeviceIdString(idString, productKey, instanceKey);
    identifier.SetProductGUID(productKey);
    identifier.SetInstanceGUID(instanceKey);
    identifier.SetInstanceLocation(0);
    return identifier;
}

RCPtr<LConnectedDevice> CreateEngineInterface(const VX::DeviceIdentifier& identifier,
                                              IDeviceNotificationReceiver* receiver)
{
    RCPtr<LEngineInterface> engine(new LEngineInterface(receiver));
    RCPtr<LDeviceInstancePersistentStore> store(new LDeviceInstancePersistentStore(identifier));
    // One store object fills both parameters.
    engine->Initialize(store, store);
    return engine;
}

int RunServer(const StringW& idString)
{
    StringW mutexName(u"Global\\");
    mutexName += SanitiseDeviceId(idString);
    // Held until the server has let go of everything: the next server of the device waits.
    VX::OwnedHandle mutex(CreateMutexW(nullptr, TRUE, mutexName.GetString()));
    // CreateMutexW also returns a handle when the mutex exists already, and only the last error
    // tells the two apart, so no call that could change it may come in between.
    if (!mutex || GetLastError() != ERROR_SUCCESS)
        return ServerExitAlreadyRunning;
    RCPtr<LConnectionManager> manager(new LConnectionManager(idString));
    int result;
    try
    {
        manager->SetEngine(CreateEngineInterface(IdentifierFromIdString(idString), manager.Get()));
        result = manager->Run();
    }
    catch (const std::exception& error)
    {
        OutputDebugStringA(("Tesshub: cannot serve the device: " + std::string(error.what()) + "\n").c_str());
        result = ServerExitEngineFailed;
    }
    // Reached after a failed engine too. The manager is shut down and its reference dropped while
    // the mutex is still held.
    manager->Shutdown();
    manager = nullptr;
    return result;
}

int ServerMain(LPCWSTR commandLine)
{
    StringW idString;
    if (!ParseServerCommandLine(commandLine, idString))
    {
        OutputDebugStringA("Tesshub: usage: Tesshub DeviceID=\"DeviceID<64 hexadecimal digits>\"\n");
        return ServerExitBadArgument;
    }
    // Each client's connection costs a score of descriptors: the server may use all it is
    // allowed, not the 1024 a service starts with.
    Platform::RaiseDescriptorLimit();
    return RunServer(idString);
}
