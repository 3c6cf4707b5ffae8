#pragma once
// Files that decide what the system trusts (programs, their signatures, the trusted keys):
// opened without following a symbolic link and judged by the open file, never by its path
// again, so that nothing can be swapped in between.
#include "Platform/Access/ProgramPlace.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Service/Signatures.h"

#include <string>
#include <sys/types.h>

namespace Platform
{
// Signed files are read whole; nothing of ours comes near this size.
constexpr size_t kLargestSignedFile = size_t(1) << 30;

// The whole content of the open file, read from its start. False when it cannot be read or
// is larger than `limit`.
bool ReadWhole(int fd, Bytes* content, size_t limit);

// The content of the file at `path`, opened as OpenUnfollowed opens it and read whole. False,
// with `reason` set, when it cannot be.
bool ReadUnfollowed(const std::string& path, size_t limit, Bytes* content, std::string* reason);
// The public key in the key file at `path`, which is read as ReadUnfollowed reads it.
bool ReadPublicKey(const std::string& path, PublicKey* key, std::string* reason);

// Writes `content` to `path` with `mode` through a new file beside it that then takes its
// place, so that a reader sees the old file or the new one, never a part. Anything other than a
// regular file at `path` (a device, a FIFO, a link) is left as it is, and the write refused.
bool ReplaceFile(const std::string& path, const Bytes& content, mode_t mode, std::string* error);

// The public keys of the folder `folder`: its entries named "*.pub", each a file of one key.
// The folder and each key must be owned by root and writable by nobody else, whatever the
// folder around them: a key of anybody else's would let them choose what root starts. False,
// with `reason` naming the file at fault and why, when one is not, or there is no key.
bool ReadTrustedKeys(const std::string& folder, std::vector<PublicKey>* keys, std::string* reason);

// The machine's trusted keys: the folder "trusted-keys" of the machine root.
std::string TrustedKeysFolder();

// Where a program's signature by `key` lies: "<program>.<the key's first 8 bytes in hex>.sig",
// beside the signatures of the other machine roots' keys on one installation. One that
// tolvar-sign made lies in "<program>.sig".
std::string KeySignaturePath(const std::string& program, const PublicKey& key);
}
