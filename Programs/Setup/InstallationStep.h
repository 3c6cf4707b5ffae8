#pragma once
// The installation step: what turns files laid out under a prefix into an installed system
// (tolvar-setup install), and what takes it back (tolvar-setup uninstall).
//
// Install makes the machine root (TOLVAR_ROOT, default /var/lib/tolvar) and its folders
// folders of root and the access group (the machine's, which root alone writes, and the shared
// ones for each user's state and the programs' common data, sticky), writes the installation's
// registry values and registers the ASIO
// driver's class; it signs the programs the service starts only after checking them, and
// trusts the key it signed them with (ProgramSigning.h). Uninstall removes those values and
// the class registration while they still name this installation, the keys that are then
// empty, and the signatures; device records, saved settings and the machine root stay. A machine
// root set up for another installation (its SoftwarePath names another folder, however either
// is spelled) is left as it is, and the uninstallation refused. Each step writes only what differs, so running it again changes
// nothing. The default machine root is root's: anyone else gets an error before anything is
// written.
#include <string>
#include <vector>

namespace Installation
{
struct StepOutcome
{
    std::vector<std::string> Changes; // what the step changed, one line each
    std::vector<std::string> Notices; // what it left undone, and why, though it succeeded
    std::string Error;                // empty when the step succeeded
    // The uninstallation was refused, nothing changed: the machine root is set up for another
    // installation, whose values and trust stay.
    bool OtherInstallation = false;
};

// `softwareFolder`: the installation folder, where the server program, the client library
// and the ASIO driver lie (an absolute path). `signedPrograms`: the file names, in that
// folder, of the programs to sign.
StepOutcome Install(const std::string& softwareFolder, const std::vector<std::string>& signedPrograms);
StepOutcome Uninstall(const std::string& softwareFolder, const std::vector<std::string>& signedPrograms);
}
