#pragma once
// The whole of a regular file, read without ever blocking on what stands at its path: it is
// opened without blocking and its kind and size are checked on what was opened, so a FIFO that
// no one writes to, a device or a folder put where a file is looked for is refused with the
// reason instead of hanging the reader or reading for ever.
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace VX
{
// Reads the file into `bytes` when it is a regular file (a link is followed, unless
// `followLink` is false: then a link at its name is refused) that `admit` takes at its size
// (setting the reason when it does not); false, with the cause in `reason` ("not found", "a
// FIFO, not a regular file", "a loop of links", ...) and `bytes` empty, otherwise.
// This is the one reader of the files of a skin folder (documents, images, templates): every
// one of them has a bound of its own, checked here before a byte is read.
bool ReadRegularFile(const StringW& path, const std::function<bool(uint64_t size, std::string& reason)>& admit,
                     std::vector<uint8_t>& bytes, std::string& reason, bool followLink = true);
// The same for a file of at most `maxBytes`; a larger one is refused with the reason "larger
// than <maxBytes> bytes".
bool ReadRegularFile(const StringW& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& reason);
// The reason a file larger than `maxBytes` is refused with.
std::string LargerThan(uint64_t maxBytes);
}
