// Fuzzing the record a skin folder's commit leaves, as the next load reads it: a text that is
// taken is written out and must read back the same; any other is refused with a reason.
#include "ZIZizuzorir/ControlBase/SkinCommitRecord.h"

#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VX::SkinCommitRecord record;
    try
    {
        record = VX::ParseSkinCommitRecord(std::string(reinterpret_cast<const char*>(data), size));
    }
    catch (const std::runtime_error&)
    {
        return 0;
    }
    const VX::SkinCommitRecord again = VX::ParseSkinCommitRecord(VX::FormatSkinCommitRecord(record));
    if (again.Done != record.Done || again.Tag != record.Tag || again.Folders != record.Folders ||
        again.Files.size() != record.Files.size())
        __builtin_trap();
    for (size_t i = 0; i < record.Files.size(); ++i)
        if (again.Files[i].Path != record.Files[i].Path || again.Files[i].Kept != record.Files[i].Kept ||
            again.Files[i].Written != record.Files[i].Written)
            __builtin_trap();
    return 0;
}
