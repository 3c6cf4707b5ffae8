#include "Platform/Service/CheckedProgram.h"

#include "Platform/Service/ProgramPlace.h"

#include <fcntl.h>

namespace Platform
{
namespace
{
std::string FileName(const std::string& path)
{
    size_t split = path.rfind('/');
    return split == std::string::npos ? path : path.substr(split + 1);
}
}

// Why a signature that is not valid for the role is not: it may be valid for another program,
// or in the earlier form that signed the bytes alone.
std::string CheckedProgram::SignatureFault(SignatureVerdict verdict, const Bytes& signature, const Bytes& program,
                                           const std::vector<PublicKey>& keys) const
{
    std::string name = FileName(mPath);
    if (name != mRole && CheckSignature(signature, ProgramMessage(name, program), keys) == SignatureVerdict::Valid)
        return "signed as " + name + ", not as " + mRole;
    if (CheckSignature(signature, program, keys) == SignatureVerdict::Valid)
        return "signed in the earlier form that does not name the program (sign it again: tolvar-setup install)";
    return VerdictText(verdict);
}

CheckedProgram::CheckedProgram(const std::string& path, const std::string& role) : mPath(path), mRole(role)
{
    mRefusal = Check();
}

std::string CheckedProgram::Check()
{
    std::string fault;
    mFile = OpenUnfollowed(AT_FDCWD, mPath, &fault);
    if (mFile)
        fault = OwnershipFault(mFile.Get(), 0);
    if (!fault.empty())
        return mPath + ": " + fault;

    const std::string signaturePath = mPath + ".sig";
    FileDescriptor signatureFile = OpenUnfollowed(AT_FDCWD, signaturePath, &fault);
    if (!signatureFile && fault == "missing")
        return mPath + ": not signed (no " + signaturePath + ")";
    if (signatureFile)
        fault = OwnershipFault(signatureFile.Get(), 0);
    if (!fault.empty())
        return signaturePath + ": " + fault;

    std::vector<PublicKey> keys;
    if (!ReadTrustedKeys(TrustedKeysFolder(), &keys, &fault))
        return fault;

    Bytes signature, program;
    if (!ReadWhole(signatureFile.Get(), &signature, kSignatureFileSize))
        return signaturePath + ": " + VerdictText(SignatureVerdict::Malformed);
    if (!ReadWhole(mFile.Get(), &program, kLargestSignedFile))
        return mPath + ": cannot be read whole";
    SignatureVerdict verdict = CheckSignature(signature, ProgramMessage(mRole, program), keys);
    if (verdict == SignatureVerdict::Malformed)
        return signaturePath + ": " + VerdictText(verdict);
    if (verdict != SignatureVerdict::Valid)
        return mPath + ": " + SignatureFault(verdict, signature, program, keys);

    std::string real = RealPathOf(mFile.Get());
    if (real.empty())
        return mPath + ": its place cannot be told";
    if (std::string folders = FolderChainFault(real); !folders.empty())
        return mPath + ": " + folders;
    if (std::string library = LibraryFault(real, program.data(), program.size()); !library.empty())
        return mPath + ": " + library;
    return {};
}
}
