#pragma once
// What an installation writes into the registry store, as the original installer did: the
// shared driver key's installation values, which the client library, the engine, the ASIO
// driver (the control panel it starts among them), the control panel and the service read (in the 32-bit view, as those 32-bit programs see it), the
// replacer's path, which the service reads in the 64-bit view (SoftwarePath and TessmendApp
// stand in both), the driver replacer's candidate naming the pedal's manifest, and the
// product's uninstall entry, which the control panel reads (in the 64-bit view, as a WOW64
// program asks for it).
#include "Platform/Registry/Registry.h"

#include <string>
#include <vector>

namespace Installation
{
// One text value (REG_SZ) of a key of HKEY_LOCAL_MACHINE.
struct RegistryText
{
    REGSAM View = 0; // KEY_WOW64_32KEY or KEY_WOW64_64KEY
    std::u16string KeyPath;
    std::u16string Name; // empty: the key's default value
    std::u16string Text;
    // The text names a file or folder of the installation, which another run of the step may
    // have spelled otherwise (SamePath).
    bool IsPath = false;
};

// The files the values name, in the installation folder (SoftwarePath).
extern const char kServerProgram[];
extern const char kClientLibrary[];
extern const char kAsioDriver[];
extern const char kReplacerProgram[];
extern const char kControlPanelProgram[];
extern const char kDriverManifest[];

// A value of the shared driver key, where the installation keeps it.
RegistryText DriverKeyValue(const std::u16string& name, const std::u16string& text);

// Every value an installation whose programs and libraries lie in `softwareFolder` (an
// absolute path, without a trailing '/') writes, in the order it writes them.
std::vector<RegistryText> InstallationValues(const std::string& softwareFolder);

// The keys an installation may leave empty once its values are gone, each before its parent,
// with the view each is seen in. Keys above them belong to everybody.
struct KeyInView
{
    REGSAM View;
    std::u16string Path;
};
std::vector<KeyInView> InstallationKeys();

// "HKLM\Software\...\NAME (32-bit view)", for messages.
std::string Describe(const RegistryText& value);
std::string Describe(const KeyInView& key);
}
