#pragma once
// Driver manifests: this platform's INF files. A manifest names the service of a driver and
// the hardware ids it serves, one statement a line:
//   # a comment
//   service VarnethTolvarX
//   hardware-id USB\VID_1A2B&PID_00C4
// It brings no code: the device host binds only the drivers it has.
#include <string>
#include <vector>

namespace Platform::DeviceHost
{
struct DriverManifest
{
    std::string Service;
    std::vector<std::string> HardwareIds;
};

// Larger texts are refused before they are read.
constexpr size_t kMaxManifestBytes = 16384;

// False with `error` set for a text that is not a manifest: a line of another kind, no
// service or more than one, no hardware id, or names with characters outside their kinds
// (service: letters, digits, "_"; hardware id: printable, no blanks, at most 200).
bool ParseDriverManifest(const std::string& text, DriverManifest* manifest, std::string* error);
std::string FormatDriverManifest(const DriverManifest& manifest);
// Reads the manifest in the open file `fd` (a regular file of at most kMaxManifestBytes) and
// closes it. False with `error` set.
bool ReadDriverManifest(int fd, DriverManifest* manifest, std::string* error);
// Opens the file at `path` and reads it as ReadDriverManifest does; `openError` is errno when
// the file cannot be opened (so callers can tell a missing file from one that is no
// manifest), else 0. A link, a file that anyone but root or the reader could change (its mode,
// its owner, or a folder's from "/" down), and a file of the kernel's own file systems (proc,
// sys and their like, whose files anyone's process can fill) are refused (EACCES).
bool ReadDriverManifestFile(const std::string& path, DriverManifest* manifest, std::string* error, int* openError);
// The position of the first of `hardwareIds` (most specific first) that the manifest serves,
// or -1.
int ManifestMatch(const DriverManifest& manifest, const std::vector<std::string>& hardwareIds);
}
