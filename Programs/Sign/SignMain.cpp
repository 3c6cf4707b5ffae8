// tolvar-sign: keys and detached signatures of the programs the service starts.
//   tolvar-sign new-key SECRET PUBLIC   makes a key pair: SECRET (mode 0600, never replaced)
//                                       and PUBLIC, the file trusted-keys/ takes; both or
//                                       neither
//   tolvar-sign sign SECRET FILE        writes FILE.sig, FILE's signature by SECRET's key, which
//                                       binds its bytes to its file name: the program it is
//                                       started as
//   tolvar-sign verify FILE KEY         checks FILE.sig (or the signature named after one of
//                                       the keys, as the installation writes it) against the
//                                       public key file KEY, or against the keys of the
//                                       folder KEY, which are then
//                                       held to the rules of trusted-keys/ (owned by root and
//                                       writable by nobody else)
// Exit status: 0 success, 1 failure or a signature refused (the reason on standard error),
// 2 usage.
#include "Platform/Core/StandardOutput.h"
#include "Platform/Service/Signatures.h"
#include "Platform/Service/TrustFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Platform::Bytes;

std::string FileName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// The usage on `to`; --help asks for it on standard output, and is no error.
int Usage(FILE* to = stderr)
{
    std::fprintf(to, "usage: tolvar-sign new-key SECRET PUBLIC\n"
                     "       tolvar-sign sign SECRET FILE\n"
                     "       tolvar-sign verify FILE KEY|KEYS-FOLDER\n");
    return to == stdout ? 0 : 2;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tolvar-sign: %s\n", message.c_str());
    return 1;
}

// The content of the file at `path`; false with `error` set when it cannot be read whole.
bool ReadFile(const std::string& path, size_t limit, Bytes* content, std::string* error)
{
    std::string reason;
    if (Platform::ReadUnfollowed(path, limit, content, &reason))
        return true;
    *error = path + ": " + reason;
    return false;
}

// A key pair is made whole or not at all: a step that fails takes back the secret key file it
// made, so that the same command can be run again.
int NewKey(const std::string& secretPath, const std::string& publicPath)
{
    Platform::KeyPair pair;
    // A secret key is never put where another could read it, nor over another key.
    int fd = open(secretPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Fail(secretPath + ": " + std::strerror(errno));
    // Both names for one file would put the public key over the secret one.
    struct stat made, other;
    const bool samePlace = fstat(fd, &made) == 0 && stat(publicPath.c_str(), &other) == 0 &&
                           other.st_dev == made.st_dev && other.st_ino == made.st_ino;
    Bytes secret = pair.Secret();
    // A write cut short by a full disk sets no errno of its own: the disk's is the reason.
    errno = ENOSPC;
    bool written = !samePlace && write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size());
    explicit_bzero(secret.data(), secret.size());
    written = written && fsync(fd) == 0;
    const int writeError = errno;
    written = close(fd) == 0 && written;
    std::string error = samePlace ? "the secret and the public key cannot be one file: " + publicPath
                        : written ? std::string()
                                  : "cannot write " + secretPath + ": " + std::strerror(writeError);
    if (written && Platform::ReplaceFile(publicPath, Bytes(pair.Public().begin(), pair.Public().end()), 0644, &error))
        return 0;
    unlink(secretPath.c_str());
    return Fail(error);
}

int Sign(const std::string& secretPath, const std::string& filePath)
{
    Bytes secret, content;
    std::string error;
    if (!ReadFile(secretPath, Platform::kSecretKeySize, &secret, &error))
        return Fail(error);
    Platform::KeyPair pair;
    bool loaded = pair.Load(secret);
    explicit_bzero(secret.data(), secret.size());
    if (!loaded)
        return Fail(secretPath + ": not a secret key");
    if (!ReadFile(filePath, Platform::kLargestSignedFile, &content, &error))
        return Fail(error);
    if (!Platform::ReplaceFile(filePath + ".sig", pair.Sign(Platform::ProgramMessage(FileName(filePath), content)),
                               0644, &error))
        return Fail(error);
    return 0;
}

int Verify(const std::string& filePath, const std::string& keyPath)
{
    std::vector<Platform::PublicKey> keys;
    std::string error;
    struct stat info;
    if (stat(keyPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    {
        if (!Platform::ReadTrustedKeys(keyPath, &keys, &error))
            return Fail(error);
    }
    else
    {
        keys.emplace_back();
        if (!Platform::ReadPublicKey(keyPath, &keys.back(), &error))
            return Fail(keyPath + ": " + error);
    }
    // A machine root's installation signs into a file named after its key; tolvar-sign into
    // FILE.sig.
    std::string signaturePath = filePath + ".sig";
    for (const Platform::PublicKey& key : keys)
        if (access(Platform::KeySignaturePath(filePath, key).c_str(), F_OK) == 0)
            signaturePath = Platform::KeySignaturePath(filePath, key);
    Bytes signature, content;
    if (!ReadFile(signaturePath, Platform::kSignatureFileSize, &signature, &error) ||
        !ReadFile(filePath, Platform::kLargestSignedFile, &content, &error))
        return Fail(error);
    Platform::SignatureVerdict verdict =
        Platform::CheckSignature(signature, Platform::ProgramMessage(FileName(filePath), content), keys);
    if (verdict != Platform::SignatureVerdict::Valid)
        return Fail(filePath + ": " + Platform::VerdictText(verdict));
    std::printf("%s: %s\n", filePath.c_str(), Platform::VerdictText(verdict));
    return 0;
}

int Run(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return Usage(stdout);
    if (argc != 4)
        return Usage();
    const std::string command = argv[1];
    if (command == "new-key")
        return NewKey(argv[2], argv[3]);
    if (command == "sign")
        return Sign(argv[2], argv[3]);
    if (command == "verify")
        return Verify(argv[2], argv[3]);
    return Usage();
}
}

// What was printed must have reached the output for the run to succeed.
int main(int argc, char** argv)
{
    return Platform::ExitStatusAfterOutput("tolvar-sign", Run(argc, argv));
}
