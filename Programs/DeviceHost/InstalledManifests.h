#pragma once
// The driver manifests installed on the machine: files under devices/ of the machine root, so
// that a device plugged later with one of their hardware ids is bound to their driver, also
// after the host restarts. Installing one takes root (the host's rebinding answers root only),
// so the folder and its files must be writable by the host's own account alone (root, in an
// installation): a manifest that a member could write would bind a driver past that check. The
// folder is opened once, from the machine root without following a link, and read and written
// through that descriptor. Files that fail the check are not read. Runs on the host's main
// thread.
#include "Platform/DeviceHost/DriverManifest.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class InstalledManifests
{
public:
    // Reads the folder's manifests; those that fail the checks or do not parse are skipped
    // (and logged).
    void Load();
    // Whether a manifest could be remembered as the file `name` (a name of its kind, in a
    // folder of the host's own); makes the folder when missing.
    bool CanInstall(const std::string& name, std::string* error) const;
    // Remembers `manifest` as the file `name` of the folder, replacing one of that name.
    bool Install(const std::string& name, const Platform::DeviceHost::DriverManifest& manifest, std::string* error);
    // The manifest installed as `name`, if any.
    std::optional<Platform::DeviceHost::DriverManifest> Find(const std::string& name) const;
    // Puts back what an Install of `name` replaced: `previous` as that file, or none of that name.
    bool Restore(const std::string& name, const std::optional<Platform::DeviceHost::DriverManifest>& previous,
                 std::string* error);
    // The service of the installed manifest that serves the most specific of `hardwareIds`
    // (most specific first), among those `usable` accepts; empty when none does.
    template <class Usable>
    std::string ServiceFor(const std::vector<std::string>& hardwareIds, Usable usable) const
    {
        int best = -1;
        std::string service;
        for (const auto& [name, manifest] : mManifests)
        {
            int match = Platform::DeviceHost::ManifestMatch(manifest, hardwareIds);
            if (match >= 0 && (best < 0 || match < best) && usable(manifest.Service))
            {
                best = match;
                service = manifest.Service;
            }
        }
        return service;
    }

private:
    std::map<std::string, Platform::DeviceHost::DriverManifest> mManifests;
};

// Reads a manifest a request names (at most kMaxManifestBytes); `name` is the file's own name,
// under which it is installed.
bool ReadManifestFile(const std::string& path, Platform::DeviceHost::DriverManifest* manifest, std::string* name,
                      std::string* error);
