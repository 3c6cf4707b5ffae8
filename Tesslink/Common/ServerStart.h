#pragma once
// Finding and starting a device's server program, for a client that finds the device's
// request pipe missing.
#include "Platform/Core/Handles.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

// The server program: the installation's SoftwarePath and DriverInterface joined by one "/"
// (the folder's trailing slashes and backslashes dropped) when the driver key holds both,
// else "Tesshub" in this library's own folder.
// Empty when no path can be formed (the library's own file is unknown, or the installation
// names an empty folder or program): then no server is started.
VX::StringW GetServerPath();

// Runs the server for one device: "<path>" DeviceID="<idString>", not waited for. False when
// the program does not exist or its process cannot be created. `ended`, when given, receives a
// handle that is signalled once the server has ended, which the caller closes.
bool StartServer(const VX::StringW& idString, HANDLE* ended = nullptr);
// The command line StartServer runs.
VX::StringW ServerCommandLine(const VX::StringW& path, const VX::StringW& idString);

namespace Tesslink
{
// The library's own module, stored when the library is loaded; GetServerPath looks beside it.
void SetLibraryModule(void* module);
}
