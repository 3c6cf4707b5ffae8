#pragma once
// What the ASIO driver reads from the installation's driver key (HKEY_LOCAL_MACHINE, the
// 32-bit view): the driver's name, where the client library and the control panel program
// are, and each device instance's control filter path. Texts come back as UTF-8.
#include "Platform/Base/WinDef.h"

#include <string>

// The text value `name` of the driver key or of `subKey` below it; false when the key or the
// value is missing, is no text, or holds `maxBytes` bytes or more (its terminator included).
bool ReadDriverKeyText(const WCHAR* subKey, const WCHAR* name, size_t maxBytes, std::string& text);

// SoftwarePath + "\" + `valueName` when both values read and SoftwarePath is not empty, the
// whole at most 260 bytes; false otherwise.
bool ReadInstalledFilePath(const WCHAR* valueName, std::string& path);

// "<DriverName> ASIO", cut at a character boundary to fit `capacity` bytes with its
// terminator; empty when DriverName cannot be read.
std::string MakeDriverName(size_t capacity);

// The client library: as the installation names it, else libTesslink.so in the folder of
// the library that holds this code (the driver itself); empty when neither is known. The
// binding loads it only when the path is absolute.
std::string ClientLibraryPath();
