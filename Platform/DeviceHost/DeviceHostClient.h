#pragma once
// A program's request to the device host's control socket (run/devhost): one connection per
// request, to a host run by root (or by the caller's own account) only.
#include <string>

namespace Platform::DeviceHost
{
enum class AskResult
{
    Answered, // the host answered (with "ok ..." or "error ...")
    NoHost,   // no device host runs: the machine has no devices
    Denied,   // the host refused this program, or the socket's owner is not to be trusted
    NoAnswer, // the host hung up or did not answer in time
};

AskResult AskDeviceHost(const std::string& request, std::string* answer);
}
