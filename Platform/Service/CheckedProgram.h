#pragma once
// The trust check of a program that the service starts (a WinVerifyTrust of our own). A path
// that is checked and then started by its path again could be swapped in between; here the
// check opens the file, and the start (VerifiedStart.h) runs that same open file.
//
// A program is trusted when its file, opened without following a symbolic link, is a regular
// file owned by root and writable by nobody else (the access group included: a member must
// not choose what the service, as root, starts), and carries in "<file>.<key id>.sig" of one of
// the keys of TrustedKeysFolder() (KeySignaturePath), or in "<file>.sig", held to the same
// rules, a valid signature by one of those keys of its bytes bound to the
// role it is started in (ProgramMessage: the replacer's signature does not start it as the
// server). The folders from "/" down to it, and the libraries it loads from its run paths
// (ProgramPlace.h), must be such that only root can change them.
#include "Platform/Service/TrustFiles.h"

#include <string>

namespace Platform
{
class CheckedProgram
{
public:
    // Opens the program at `path` and checks it as the program `role` ("Tesshub"). Keeps the
    // file open while the object lives.
    CheckedProgram(const std::string& path, const std::string& role);

    bool Trusted() const { return mRefusal.empty(); }
    // Why not: the file at fault and the reason ("/x/Tesshub: not signed (no /x/Tesshub.sig)"),
    // for the callers' log texts. Empty when trusted.
    const std::string& Refusal() const { return mRefusal; }
    const std::string& Path() const { return mPath; }
    // The open program file; -1 unless trusted.
    int Descriptor() const { return Trusted() ? mFile.Get() : -1; }

private:
    std::string Check();
    std::string SignatureFault(SignatureVerdict verdict, const Bytes& signature, const Bytes& program,
                               const std::vector<PublicKey>& keys) const;
    // Why the open signature file does not sign the program for the role with one of `keys`;
    // empty when it does.
    std::string SignatureFileFault(int signatureFile, const std::string& signaturePath, const Bytes& program,
                                   const std::vector<PublicKey>& keys) const;

    std::string mPath;
    std::string mRole;
    FileDescriptor mFile;
    std::string mRefusal;
};
}
