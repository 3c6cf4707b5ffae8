#pragma once
// The server process: one per device instance, started as
//     Tesshub DeviceID="<DeviceIdString>"
// by the device monitor service or, on demand, by the client library. It refuses to run twice
// for one instance (a named mutex), builds the instance's engine and serves clients until
// its lifetime ends.
#include "Tesshub/ServerApp/ConnectedDevice.h"
#include "Tesslink/Common/DeviceIdentifier.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

enum ServerExitCode : int
{
    ServerExitNormal = 0,
    // No "DeviceID=" argument, or an id that is not "DeviceID" and 64 hexadecimal digits.
    ServerExitBadArgument = -1,
    // A server for the instance runs already, or its mutex cannot be made.
    ServerExitAlreadyRunning = -2,
    // The instance's engine could not be made (its registry keys cannot be written).
    ServerExitEngineFailed = -3,
};

// The id of the first argument that begins with "DeviceID=", as the Windows rules split the
// command line (so DeviceID="X" gives X); false when there is none or the id is not "DeviceID"
// followed by exactly 64 hexadecimal digits.
bool ParseServerCommandLine(LPCWSTR commandLine, VX::StringW& idString);
// The identifier a DeviceIdString names: its product and instance keys, location 0.
VX::DeviceIdentifier IdentifierFromIdString(const VX::StringW& idString);
// The engine of the identifier's instance over its persistent store, reporting changes to
// `receiver`, which must outlive it. Raises when the store cannot be made.
VX::RCPtr<LConnectedDevice> CreateEngineInterface(const VX::DeviceIdentifier& identifier,
                                                  IDeviceNotificationReceiver* receiver);
// Serves the instance: the process's exit code.
int RunServer(const VX::StringW& idString);
// The program: parses the command line and serves.
int ServerMain(LPCWSTR commandLine);
