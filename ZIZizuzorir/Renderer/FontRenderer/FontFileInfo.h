#pragma once
// The machine's font files by family and style, and the matching of fonts to them.
//
// A scan reads the naming table of every TrueType file and collection and files each font
// (a file's path with the font's index in it) under its family name and its style: regular,
// bold, italic, bold italic. A font is matched to a family by name (exactly; case counts),
// else to the desktop's font family, else to any family; then to the family's file of its
// style, else the nearest other style. A family's position and the style make a small number,
// the file id, which names the face in FreeType's cache.
//
// Used on the drawing thread only.
#include "ZIZizuzorir/Renderer/FontRenderer/FontFaceNames.h"
#include "ZIZizuzorir/Renderer/Font.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace VX
{
// One font in a file: the file's path and the font's index in it (0 unless a collection).
struct SFontFile
{
    StringW mPath; // empty: none
    int32_t mFaceIndex = 0;
};

class LFontFileInfo : public virtual LRefCountedObject
{
public:
    static constexpr int32_t StyleRegular = 0;
    static constexpr int32_t StyleBold = 1;
    static constexpr int32_t StyleItalic = 2;
    static constexpr int32_t StyleBoldItalic = 3;

    LFontFileInfo(int32_t index, const StringW& family);

    const StringW& GetFamily() const { return mFamily; }
    // The record's position in its table.
    int32_t GetIndex() const { return mIndex; }
    // The file of a style 0 to 3; empty when the family has none of that style.
    const SFontFile& GetFile(int32_t style) const { return mFiles[style & 3]; }

private:
    friend class LFontFileTable;

    StringW mFamily;
    SFontFile mFiles[4]; // by style: regular, bold, italic, bold italic
    // The regular file's subfamily names a regular face ("regular", "book", "medium"); a file
    // of an unknown subfamily ("extralight", "condensed") fills the regular slot only while it
    // is empty, and never displaces such a file.
    bool mNamedRegular = false;
    int32_t mIndex;
};

class LFontFileTable
{
public:
    // Empties the table and the font matches, then files every font of the files, in order.
    // A file that cannot be opened or read, or is cut short or corrupt, is skipped whole.
    void Scan(const std::vector<std::u16string>& files);
    // Scan of the machine's TrueType files and collections.
    void ScanFontFolder();
    // Files one font of a file under its family and its (lower-cased) subfamily.
    void Register(const StringW& family, const StringW& subfamily, const SFontFile& file);

    // The file id of a font: the matched family's index × 4 + the style's lowest two bits.
    // The first match of a font is kept (and holds the font); a style the family has no file
    // of takes the nearest style's file, which is kept in the style's slot from then on. -1
    // only when the table is empty.
    int32_t GetFileID(const ConstRCPtr<LFont>& font);
    // The file of a file id; empty for an id outside the table.
    SFontFile GetFilePath(int32_t fileID) const;

    int32_t GetCount() const { return static_cast<int32_t>(mRecords.size()); }
    // The record at a position of the table; null outside it.
    RCPtr<LFontFileInfo> GetAt(int32_t index) const;

private:
    RCPtr<LFontFileInfo> FindFamily(const StringW& family) const;
    RCPtr<LFontFileInfo> MatchFamily(const LFont& font) const;

    // In the order families were first met; a record's index is its position.
    std::vector<RCPtr<LFontFileInfo>> mRecords;
    // The match of each font asked for, keyed by the font object.
    std::unordered_map<const LFont*, std::pair<ConstRCPtr<LFont>, RCPtr<LFontFileInfo>>> mMatches;
};
}
