#include "Platform/Service/CheckedProgram.h"

#include <fcntl.h>

namespace Platform
{
CheckedProgram::CheckedProgram(const std::string& path) : mPath(path)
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
    SignatureVerdict verdict = CheckSignature(signature, program, keys);
    if (verdict == SignatureVerdict::Malformed)
        return signaturePath + ": " + VerdictText(verdict);
    if (verdict != SignatureVerdict::Valid)
        return mPath + ": " + VerdictText(verdict);
    return {};
}
}
