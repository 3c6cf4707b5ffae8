/*
 * Builds, as plain data, the registry values that an installation in a given folder holds and the
 * keys that may go once they are empty; nothing here opens or changes the registry. Both lists
 * take their key paths from the same small helpers, so the entries written and the keys cleaned up
 * stay in step. A value added under a new key needs that key in InstallationKeys too. The Describe
 * overloads turn an entry of either list into message text.
 */
#include "Programs/Setup/InstallationValues.h"

#include "Platform/Text/TextConversion.h"
#include "Tesslink/Common/DriverKey.h"

#include <cstdio>

namespace Installation
{
const char kServerProgram[] = TOLVAR_SERVER_PROGRAM;
const char kClientLibrary[] = TOLVAR_CLIENT_LIBRARY;
const char kAsioDriver[] = TOLVAR_ASIO_DRIVER;
const char kReplacerProgram[] = TOLVAR_REPLACER_PROGRAM;
const char kControlPanelProgram[] = TOLVAR_CONTROL_PANEL_PROGRAM;
const char kDriverManifest[] = TOLVAR_DRIVER_MANIFEST;

namespace
{
// The product's own code, under which its uninstall entry is kept; fixed for every version,
// so that an upgrade replaces the entry.
constexpr char16_t kProductCode[] = u"{E9653328-BD49-489F-8FEC-C7FAE6E8C997}";
constexpr char16_t kProductName[] = u"Tolvar X";
constexpr char16_t kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Where the installation's own keys begin: everything above is shared with other products.
constexpr char16_t kMakerKey[] = u"Software\\Kestrin";

std::u16string Wide(const std::string& text)
{
    return Platform::Utf8ToUtf16(text.c_str(), text.size());
}

std::u16string UninstallEntry()
{
    return std::u16string(kUninstallKey) + u"\\" + kProductCode;
}

// The pedal on the generic audio driver is replaced with the driver of its manifest.
std::u16string ReplacerCandidatesKey()
{
    return std::u16string(Tesslink::kDriverKeyPath) + u"\\TessmendCandidates";
}

std::u16string PedalHardwareId()
{
    // Four-digit IDs take 22 bytes with the terminator; even eight hex digits each would take 30.
    char id[32];
    std::snprintf(id, sizeof id, "USB\\VID_%04X&PID_%04X", Tesslink::kProductVendorId, Tesslink::kProductProductId);
    return Wide(id);
}

std::string Narrow(const std::u16string& text)
{
    return Platform::Utf16ToUtf8(text.c_str(), text.size());
}

std::string Describe(REGSAM view, const std::string& path)
{
    // Every view other than KEY_WOW64_32KEY, 0 included, is reported as the 64-bit one.
    return "HKLM\\" + path + (view == KEY_WOW64_32KEY ? " (32-bit view)" : " (64-bit view)");
}
}

// Leaves IsPath false, so a caller passing a path sets it on the result.
RegistryText DriverKeyValue(const std::u16string& name, const std::u16string& text)
{
    return {KEY_WOW64_32KEY, Tesslink::kDriverKeyPath, name, text};
}

std::vector<RegistryText> InstallationValues(const std::string& softwareFolder)
{
    RegistryText folder32 = DriverKeyValue(u"SoftwarePath", Wide(softwareFolder));
    folder32.IsPath = true;
    // The program and library values hold bare file names, while the candidate holds a full path:
    // folder "/opt/x" gives "/opt/x/" plus the manifest's name.
    return {
        folder32,
        DriverKeyValue(u"TesslinkLib", Wide(kClientLibrary)),
        DriverKeyValue(u"DriverInterface", Wide(kServerProgram)),
        DriverKeyValue(u"DriverName", kProductName),
        DriverKeyValue(u"ProductCode", kProductCode),
        DriverKeyValue(u"TessmendApp", Wide(kReplacerProgram)),
        DriverKeyValue(u"ControlPanelApp", Wide(kControlPanelProgram)),
        {KEY_WOW64_64KEY, Tesslink::kDriverKeyPath, u"SoftwarePath", Wide(softwareFolder), true},
        {KEY_WOW64_64KEY, Tesslink::kDriverKeyPath, u"TessmendApp", Wide(kReplacerProgram)},
        {KEY_WOW64_32KEY, ReplacerCandidatesKey(), PedalHardwareId(), Wide(softwareFolder + "/" + kDriverManifest),
         true},
        {KEY_WOW64_64KEY, UninstallEntry(), u"DisplayName", kProductName},
        {KEY_WOW64_64KEY, UninstallEntry(), u"DisplayVersion", Wide(TOLVAR_VERSION)},
    };
}

std::vector<KeyInView> InstallationKeys()
{
    // This key lies under the driver key in the 32-bit view, so it must precede the loop's
    // entries.
    std::vector<KeyInView> keys{{KEY_WOW64_32KEY, ReplacerCandidatesKey()}};
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    {
        std::u16string path = Tesslink::kDriverKeyPath;
        // Cuts one component per turn: "Software\Kestrin\A" (18 characters) and "Software\Kestrin"
        // (16) are listed, then "Software" (8) ends the loop. Only lengths are compared, so the
        // driver key path must lie under kMakerKey.
        for (; path.size() >= std::char_traits<char16_t>::length(kMakerKey); path.erase(path.rfind(u'\\')))
            keys.push_back({view, path});
    }
    keys.push_back({KEY_WOW64_64KEY, UninstallEntry()});
    return keys;
}

std::string Describe(const RegistryText& value)
{
    std::string name = value.Name.empty() ? "(default)" : Narrow(value.Name);
    return Describe(value.View, Narrow(value.KeyPath) + "\\" + name);
}

std::string Describe(const KeyInView& key)
{
    return Describe(key.View, Narrow(key.Path));
}
}
