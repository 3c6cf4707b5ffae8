#pragma once
// The texts the device host's control socket answers with, shared by the host that writes them
// and the programs that read them, and the names Plug and Play gives devices.
//
// A device's path is the instance part of its interface paths ("usb#vid_1a2b&pid_00c4#sn9", a
// function "usb#vid_1a2b&pid_00c4&mi_00#sn9"); its instance id is the same in upper case with
// backslashes ("USB\VID_1A2B&PID_00C4\SN9").
#include "Platform/Base/WinDef.h"

#include <string>
#include <vector>

namespace Platform::DeviceHost
{
// The longest request the host reads: a client must not send a longer one, which would reach
// the host cut short.
constexpr size_t kMaxRequestBytes = 1024;

// The drivers the host has besides the one it loads: stand-ins for the system's generic USB
// audio class driver and its generic composite driver.
constexpr const char* kGenericAudioService = "usbaudio";
constexpr const char* kGenericCompositeService = "usbccgp";

std::string InstanceIdOfDevicePath(const std::string& devicePath);
std::string DevicePathOfInstanceId(const std::string& instanceId);
// The device path inside an interface path ("\\?\" DEVICE-PATH "#{CLASS}..."); empty when the
// path has no such shape.
std::string DevicePathOfInterface(const std::string& interfacePath);
// Whether two ids name the same thing (Plug and Play ids ignore case).
bool SameId(const std::string& a, const std::string& b);
// Whether a text can be an instance or hardware id: printable ASCII without blanks, at most
// 200 characters (so that it is one word of a request).
bool ValidId(const std::string& id);

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, and back (either case).
std::string GuidText(const GUID& guid);
bool ParseGuidText(const std::string& text, GUID* guid);

// A present interface of a class, and the device it belongs to.
struct PresentInterface
{
    std::string Path;
    std::string InstanceId;
};
// Answer to "interfaces {CLASS}": "ok N", then a line "PATH INSTANCE-ID" per interface.
std::string FormatInterfaces(const std::vector<PresentInterface>& interfaces);
bool ParseInterfaces(const std::string& answer, std::vector<PresentInterface>* interfaces);

// What Plug and Play knows of a present device.
struct DeviceProperties
{
    std::string InstanceId;
    std::vector<std::string> HardwareIds; // most specific first
    std::string Service;                  // of the bound driver; empty: none is bound
};
// Answer to "device INSTANCE-ID": "ok INSTANCE-ID", then a line "hardware-id ID" per hardware
// id and, when a driver is bound, "service NAME".
std::string FormatDevice(const DeviceProperties& device);
bool ParseDevice(const std::string& answer, DeviceProperties* device);
}
