#pragma once
// The list of the signatures a machine root's installation step has written beside the programs,
// kept in the root's trusted keys' folder ("installation.signatures"). Each signature joins the
// list before its file is written, so that whatever a step leaves behind (killed halfway, or a
// key replaced by a step that kept no list) a later run, or the uninstallation, finds and takes
// back: the signature and the staged files of its write. Steps of one machine root take turns on
// it, by a lock file beside it that only root opens ("installation.lock").
#include "Programs/Setup/InstallationStep.h"

#include "Platform/Core/FileDescriptor.h"

#include <set>
#include <string>
#include <vector>

namespace Installation
{
class SignatureRecord
{
public:
    // `programs`: the file names of the signed programs; only their signatures are ever listed or
    // removed.
    explicit SignatureRecord(std::vector<std::string> programs);

    // Waits for the other steps of this machine root, reads the list and removes the staged files
    // that a killed write of the key or the list left in the folder. Returns the error, or empty;
    // the folder is not held when there is none (an uninstallation may have just removed it).
    std::string Open();
    bool Held() const;

    // Lists `signatures` beside those listed, before they are written.
    std::string Add(const std::vector<std::string>& signatures);

    // Removes each listed signature but `kept`, and every staged file beside any, and lists `kept`
    // alone.
    std::string KeepOnly(const std::vector<std::string>& kept, StepOutcome& outcome);

    // Removes each listed signature with the staged files beside it, the list and the lock.
    std::string RemoveAll(StepOutcome& outcome);

private:
    bool IsSignatureOfOurs(const std::string& path) const;
    std::string Write(const std::set<std::string>& signatures);
    std::string Remove(const std::set<std::string>& signatures, const std::set<std::string>& kept,
                       StepOutcome& outcome);

    std::vector<std::string> mPrograms;
    Platform::FileDescriptor mLock; // the lock file, held while it is open
    std::set<std::string> mListed;
};
}
