#pragma once
// Finding and starting a device's server, as the service does at every arrival: the program
// the installation names, else "Tesshub" beside the service's own program, started only when
// its trust check passes, from the very file that was checked, as the service's own account,
// with the service's environment and folder. It is not waited for; its child is reaped.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include "Platform/Core/WinError.h"

#include <string>
#include <vector>

namespace ServerLaunch
{
// SoftwarePath (trailing "\" removed), "\" and the value `valueName` of the driver key, read
// in the other registry view when `otherView` is set. A failed read is its result, and `path`
// stays as it was.
HRESULT GetAppPath(const VX::StringW& valueName, VX::StringW& path, bool otherView = false);

// The server's argument list: the program, then "DeviceID=" and the device's id text; the same
// arguments the client library's start gives it. Passed as a list, never parsed again.
std::vector<std::string> ServerArguments(const VX::StringW& program, const VX::StringW& idString);

// Starts the server of one device. Empty when it started; else the text the service reports:
// "DriverInterface does not exist (%s)", "LaunchApp(): signature verification failed for file
// %s" (followed by the reason, which names the file at fault), or "CreateProcess failed" and
// why.
VX::StringW LaunchServer(const VX::StringW& idString);
}
