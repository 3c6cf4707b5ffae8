#pragma once
// The names a TrueType file gives its fonts: for each font of the file (one, or each of a
// collection's), its family and subfamily from the naming table, as the font-file table files
// them. The file is outside input: every read is checked against the file's size, and a file
// that does not hold what its headers promise is refused as a whole.
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstdint>
#include <vector>

namespace VX
{
// The bytes of one file, read at explicit offsets.
class IFontFileBytes
{
public:
    virtual ~IFontFileBytes() = default;
    // False unless all `size` bytes at `offset` lie in the file and were read.
    virtual bool Read(uint64_t offset, void* data, uint32_t size) = 0;
};

struct SFontFaceName
{
    int32_t mFaceIndex = 0; // the font's position in a collection; 0 in a plain file
    StringW mFamily;
    StringW mSubfamily; // lower-cased: "regular", "bold", "oblique", ...
};

// Appends one entry per (family, subfamily) pair met in the file's naming records (those of
// the Macintosh platform in language 0 and of the Windows platform in US English), so a font
// that names itself on both platforms gives two entries. A font without a naming table gives
// none. False, with `names` untouched, for a file that is cut short or whose offsets point
// outside it.
bool ReadFontFaceNames(IFontFileBytes& file, std::vector<SFontFaceName>& names);
}
