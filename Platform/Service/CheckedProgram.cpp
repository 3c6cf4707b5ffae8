/*
 * Judges a program file once, while the object is being built, and keeps the verdict as text: an
 * empty refusal means trusted. Check opens the file, reads its bytes once from that descriptor and
 * uses the same copy for the signature and the library checks. Each signature file goes through
 * SignatureFileFault, which asks SignatureFault for a more exact reason when the signature does
 * not hold. The folders and libraries are looked at only after a signature has been accepted.
 */
#include "Platform/Service/CheckedProgram.h"

#include "Platform/Access/ProgramPlace.h"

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
    // This check and the next only choose the wording; the program stays refused where one
    // succeeds. A file named Tesshub, started in another role, is tried as Tesshub; when name and
    // role agree, that would only repeat the check that failed.
    if (name != mRole && CheckSignature(signature, ProgramMessage(name, program), keys) == SignatureVerdict::Valid)
        return "signed as " + name + ", not as " + mRole;
    if (CheckSignature(signature, program, keys) == SignatureVerdict::Valid)
        return "signed in the earlier form that does not name the program (sign it again: tolvar-setup install)";
    return VerdictText(verdict);
}

std::string CheckedProgram::SignatureFileFault(int signatureFile, const std::string& signaturePath,
                                               const Bytes& program, const std::vector<PublicKey>& keys) const
{
    std::string fault = OwnershipFault(signatureFile, Owners::Root);
    if (!fault.empty())
        return signaturePath + ": " + fault;
    Bytes signature;
    if (!ReadWhole(signatureFile, &signature, kSignatureFileSize))
        return signaturePath + ": " + VerdictText(SignatureVerdict::Malformed);
    SignatureVerdict verdict = CheckSignature(signature, ProgramMessage(mRole, program), keys);
    if (verdict == SignatureVerdict::Valid)
        return {};
    // A malformed file is the signature's own fault and is reported under its path; other verdicts
    // are reported under the program's.
    if (verdict == SignatureVerdict::Malformed)
        return signaturePath + ": " + VerdictText(verdict);
    return mPath + ": " + SignatureFault(verdict, signature, program, keys);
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
        fault = OwnershipFault(mFile.Get(), Owners::Root);
    if (!fault.empty())
        return mPath + ": " + fault;

    std::vector<PublicKey> keys;
    std::string keysFault;
    bool keysRead = ReadTrustedKeys(TrustedKeysFolder(), &keys, &keysFault);
    Bytes program;
    if (!ReadWhole(mFile.Get(), &program, kLargestSignedFile))
        return mPath + ": cannot be read whole";

    // Each machine root's key signs beside the others' (KeySignaturePath); tolvar-sign's
    // signature lies in "<program>.sig". One valid signature by a trusted key is enough; else
    // the first fault found is the refusal.
    std::vector<std::string> candidates;
    for (const PublicKey& key : keys)
        candidates.push_back(KeySignaturePath(mPath, key));
    candidates.push_back(mPath + ".sig");
    std::string refusal;
    bool valid = false;
    for (const std::string& signaturePath : candidates)
    {
        FileDescriptor signatureFile = OpenUnfollowed(AT_FDCWD, signaturePath, &fault);
        // A candidate that does not exist is passed over, so that a key without a signature here
        // does not become the refusal in place of a file that is there and at fault.
        if (!signatureFile && fault == "missing")
            continue;
        std::string found = signatureFile ? SignatureFileFault(signatureFile.Get(), signaturePath, program, keys)
                                          : signaturePath + ": " + fault;
        valid = found.empty();
        if (valid)
            break;
        if (refusal.empty())
            refusal = found;
    }
    if (!valid && refusal.empty())
        return mPath + ": not signed (no " + mPath + ".sig)";
    // Comes before the signature's refusal, because a good signature can fail for want of its key.
    // It also refuses when a signature was valid but the keys were not read properly.
    if (!keysRead)
        return keysFault;
    if (!valid)
        return refusal;

    // The place is taken from the open file and not from mPath, so the folders judged are those of
    // the file whose bytes were read.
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
