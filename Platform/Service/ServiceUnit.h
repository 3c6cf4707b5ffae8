#pragma once
// The systemd unit that stands beside a service's record when TOLVAR_UNIT_DIR names a unit
// folder: systemd starts the program as root in the foreground, with this machine root, and
// restarts it when it fails. Nothing here calls systemctl: loading the unit is the
// administrator's step.
#include "Platform/Base/WinDef.h"

#include <string>

namespace Platform
{
// The unit folder (TOLVAR_UNIT_DIR); empty when none is named.
std::string ServiceUnitFolder();
// Writes (or replaces) the unit for the service's command line (a program given by its
// absolute path, quoted as Windows quotes it, and its arguments), naming the machine root by its
// absolute path (a relative one is taken from the working folder). ERROR_SUCCESS also when no
// unit folder is named; ERROR_BAD_PATHNAME for a program that is not an absolute path, or a
// relative machine root whose working folder is gone, ERROR_INVALID_PARAMETER for a line break in any text the unit would hold,
// ERROR_ACCESS_DENIED for a unit folder that is not the caller's own all the way from "/" (one
// reached through another account's link, or that another account may change).
DWORD WriteServiceUnit(const std::u16string& serviceName, const std::u16string& displayName,
                       const std::u16string& commandLine, DWORD startType);
// Removes the unit from the unit folder, taken as WriteServiceUnit takes it; ERROR_SUCCESS when
// there is none.
DWORD RemoveServiceUnit(const std::u16string& serviceName);
}
