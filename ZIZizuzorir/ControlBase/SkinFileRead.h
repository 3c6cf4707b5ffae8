#pragma once
// The one way the skin readers read a document of a skin folder (a description, an application
// skin, a control skin, a shared resource, an XML skin document): only a regular file is read,
// opened without blocking and its kind and size checked on what was opened, so that a FIFO, a
// device or a folder put where a skin file is looked for is refused with the reason instead of
// hanging the reader, and a file too large for a skin is refused before a byte of it is read.
// The files one load reads are bounded together as well (SkinLimits), counted by the load's
// scope. GUI thread only.
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VX::SkinFiles
{
// The whole document into `bytes`: a path beginning with "::" names the program's resource of
// `resourceType` (see LoadFileOrResource), any other a regular file of at most
// SkinLimits::kMaxFileBytes that the load's scope has room for. False, `bytes` empty, with the
// cause in `reason` ("not found", "a FIFO, not a regular file", "larger than 16777216 bytes",
// "out of memory", ...); the caller names the file.
bool ReadDocument(const StringW& path, const char16_t* resourceType, std::vector<uint8_t>& bytes, std::string& reason);

// What a read of a skin file found: its size and a digest of its bytes. Two reads found the same
// bytes when these agree (the digest is this program's own, not kept anywhere).
struct FileDigest
{
    uint64_t size = 0;
    uint64_t digest = 0;
    friend bool operator==(const FileDigest&, const FileDigest&) = default;
};
FileDigest DigestOf(const void* bytes, size_t size);
// The file's path as the digests are kept by: absolute, without "." and "..".
std::string DigestKey(const std::string& path);
// What the last ReadDocument of the file at `path` read (a program's skin files, the skin
// editor's baseline of what it loaded); false when this program has read none there.
bool LastRead(const std::string& path, FileDigest& read);

// The files of one load read while it lives count together against SkinLimits::kMaxLoadBytes.
// Scopes inside one another are one load: the outermost counts.
class LoadScope
{
public:
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    bool mOutermost;
};
}
