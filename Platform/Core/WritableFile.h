#pragma once
// Whether a program will be able to write the file a user named, asked before its work begins,
// so that a run does not end in an output it cannot keep.
#include <string>

namespace Platform
{
// True when a file can be made or opened for writing at `path`; a file made for the try is
// removed again, and one that was there is left as it was. False, with `error` set to the
// reason, for a missing folder, a folder in the file's place, no right to write and the like.
// What opening cannot show (a file of /proc that refuses every write, a full disk) only the
// write itself finds.
bool CanWriteFile(const std::string& path, std::string* error);
}
