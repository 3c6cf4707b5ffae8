#pragma once
// The installation's signatures: the programs the service starts only after checking them
// are signed with a key made for this machine root's installation, whose public half alone is
// kept, in the machine root's trusted keys. The secret half never leaves the step's memory, so
// nothing signed later can pass as the installation's. Each signature lies in a file named
// after its key (KeySignaturePath), so that the machine roots set up on one installation each
// keep theirs, and a step takes back only its own: those its machine root lists
// (SignatureRecord.h), whichever key made them and wherever they lie.
#include "Programs/Setup/InstallationStep.h"

#include <string>
#include <vector>

namespace Installation
{
// The file names of the programs that the service starts only after checking their
// signatures, in the installation folder: those the build names.
std::vector<std::string> SignedPrograms();

// Only root signs, and takes signatures back: the check trusts root's files and keys alone,
// so nothing another account signed could ever pass it. Run as another account, both leave
// the signatures as they are and say so in a notice.

// Signs `programs` (file names in `softwareFolder`), unless each already carries a valid
// signature by the installation's key, and takes back every other signature this machine root
// lists. Each program must be a regular file of root's, writable by nobody else: a file that
// another could have changed is not signed. Returns the error, or empty.
std::string SignPrograms(const std::string& softwareFolder, const std::vector<std::string>& programs,
                         StepOutcome& outcome);

// Removes the programs' signatures by this machine root's installation key, every signature it
// lists, the key and the list: those of other machine roots stay.
std::string RemoveSignatures(const std::string& softwareFolder, const std::vector<std::string>& programs,
                             StepOutcome& outcome);
}
