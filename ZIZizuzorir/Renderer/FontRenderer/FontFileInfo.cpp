/*
 * Builds a table of font families from TrueType files and answers which file draws a given font.
 * Scan reads each file's names and hands them to Register, which puts the file in one of four
 * style slots of its family's record. GetFileID picks a record through MatchFamily, settles on a
 * slot and returns a number that GetFilePath turns back into a file. Scan must come before the
 * lookups, and a new Scan can change what an earlier number means.
 */
#include "ZIZizuzorir/Renderer/FontRenderer/FontFileInfo.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"
#include "Platform/Gui/FontFiles.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Gui/SystemMetrics.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

#include <exception>

namespace VX
{
namespace
{
// Borrows the file, which must outlive it, and turns exceptions from File into the false that
// IFontFileBytes asks for.
class FileBytes : public IFontFileBytes
{
public:
    FileBytes(File& file, uint64_t size) : mFile(file), mSize(size) {}

    bool Read(uint64_t offset, void* data, uint32_t size) override
    {
        // Compares with the bytes left, since offset + size could wrap. In a file of 100 bytes, 20
        // bytes at offset 90 are refused because 20 > 10.
        if (offset > mSize || size > mSize - offset)
            return false;
        try
        {
            // The casts lose nothing: mSize comes from a non-negative int32_t length, and offset
            // and size lie within it.
            return mFile.Read(data, size, static_cast<int32_t>(offset)) == static_cast<int32_t>(size);
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

private:
    File& mFile;
    uint64_t mSize;
};

bool ReadFileNames(const std::u16string& path, std::vector<SFontFaceName>& names)
{
    // The font folders may be anyone's: a FIFO put in a file's place must not hold the scan.
    Platform::FileDescriptor opened(Platform::OpenReadableFile(Platform::Utf16ToUtf8(path.c_str(), path.size())));
    if (!opened)
        return false;
    const std::string openedName = Platform::OpenFilePath(opened.Get());
    const std::u16string openedPath = Platform::Utf8ToUtf16(openedName.data(), openedName.size());
    File file;
    if (file.Open(StringW(openedPath.c_str(), static_cast<int32_t>(openedPath.size())), StringW(), File::ModeRead) !=
        S_OK)
        return false;
    try
    {
        int32_t length = file.GetLength();
        // A length of 0 or less becomes size 0, so the first header read fails.
        FileBytes bytes(file, length > 0 ? static_cast<uint64_t>(length) : 0);
        return ReadFontFaceNames(bytes, names);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

struct SSlot
{
    int32_t mStyle;
    // True for names that mean the plain face, which may replace a regular file already stored.
    bool mNamedRegular;
};

// Oblique faces serve as italic ones; any subfamily this does not know (light, condensed,
// black ...) is a regular face of lower standing.
SSlot SlotOf(const StringW& subfamily)
{
    // clang-format off
    static const struct { const WCHAR* mName; SSlot mSlot; } kSlots[] = {
        {u"regular",      {LFontFileInfo::StyleRegular, true}},
        {u"book",         {LFontFileInfo::StyleRegular, true}},
        {u"medium",       {LFontFileInfo::StyleRegular, true}},
        {u"bold",         {LFontFileInfo::StyleBold, false}},
        {u"italic",       {LFontFileInfo::StyleItalic, false}},
        {u"oblique",      {LFontFileInfo::StyleItalic, false}},
        {u"bold italic",  {LFontFileInfo::StyleBoldItalic, false}},
        {u"bold oblique", {LFontFileInfo::StyleBoldItalic, false}},
    };
    // clang-format on
    for (const auto& entry : kSlots)
    {
        if (subfamily == entry.mName)
            return entry.mSlot;
    }
    return {LFontFileInfo::StyleRegular, false};
}

StringW SystemFontFamily()
{
    LOGFONTW font = {};
    if (!SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(font), &font, 0))
        return StringW();
    return StringW(font.lfFaceName, LF_FACESIZE);
}
}

LFontFileInfo::LFontFileInfo(int32_t index, const StringW& family) : mFamily(family), mIndex(index) {}

void LFontFileTable::Scan(const std::vector<std::u16string>& files)
{
    // The matches hold records of the old table; kept, they would yield numbers that point into
    // the wrong records.
    mMatches.clear();
    mRecords.clear();
    for (const std::u16string& path : files)
    {
        std::vector<SFontFaceName> names;
        if (!ReadFileNames(path, names))
            continue;
        StringW pathText(path.c_str(), static_cast<int32_t>(path.size()));
        for (const SFontFaceName& name : names)
            Register(name.mFamily, name.mSubfamily, {pathText, name.mFaceIndex});
    }
}

void LFontFileTable::ScanFontFolder()
{
    Scan(Platform::Gui::ListTrueTypeFontFiles());
}

void LFontFileTable::Register(const StringW& family, const StringW& subfamily, const SFontFile& file)
{
    RCPtr<LFontFileInfo> record = FindFamily(family);
    if (!record)
    {
        // The count before the push is the position the record is about to take, so mIndex equals
        // its place in mRecords, as GetFilePath needs.
        record = new LFontFileInfo(GetCount(), family);
        mRecords.push_back(record);
    }
    SSlot slot = SlotOf(subfamily);
    if (slot.mStyle == LFontFileInfo::StyleRegular)
    {
        bool empty = record->mFiles[LFontFileInfo::StyleRegular].mPath.IsEmpty();
        // Given light, regular and light again, the first light fills the empty slot, regular
        // replaces it and the second light is dropped. The other styles take the latest file.
        if (!empty && !slot.mNamedRegular)
            return;
        record->mNamedRegular = record->mNamedRegular || slot.mNamedRegular;
    }
    record->mFiles[slot.mStyle] = file;
}

RCPtr<LFontFileInfo> LFontFileTable::FindFamily(const StringW& family) const
{
    for (auto record = mRecords.rbegin(); record != mRecords.rend(); ++record)
    {
        if ((*record)->mFamily == family)
            return *record;
    }
    return nullptr;
}

// Tries the font's own family, then the system's icon-title family, then the first record made, so
// the result is null only for an empty table.
RCPtr<LFontFileInfo> LFontFileTable::MatchFamily(const LFont& font) const
{
    if (mRecords.empty())
        return nullptr;
    if (RCPtr<LFontFileInfo> record = FindFamily(font.GetFamily()))
        return record;
    if (RCPtr<LFontFileInfo> record = FindFamily(SystemFontFamily()))
        return record;
    return mRecords.front();
}

int32_t LFontFileTable::GetFileID(const ConstRCPtr<LFont>& font)
{
    if (!font)
        return -1;
    auto match = mMatches.find(font.Get());
    if (match == mMatches.end())
    {
        RCPtr<LFontFileInfo> record = MatchFamily(*font);
        if (!record)
            return -1;
        // The key is a bare address; holding the font in the value keeps that address from being
        // reused by another font.
        match = mMatches.emplace(font.Get(), std::make_pair(font, record)).first;
    }
    LFontFileInfo& record = *match->second.second;
    // clang-format off
    static const int32_t kOrder[4][4] = {
        {LFontFileInfo::StyleRegular, LFontFileInfo::StyleBold, LFontFileInfo::StyleItalic, LFontFileInfo::StyleBoldItalic},
        {LFontFileInfo::StyleBold, LFontFileInfo::StyleBoldItalic, LFontFileInfo::StyleRegular, LFontFileInfo::StyleItalic},
        {LFontFileInfo::StyleItalic, LFontFileInfo::StyleBoldItalic, LFontFileInfo::StyleRegular, LFontFileInfo::StyleBold},
        {LFontFileInfo::StyleBoldItalic, LFontFileInfo::StyleBold, LFontFileInfo::StyleItalic, LFontFileInfo::StyleRegular},
    };
    // clang-format on
    // Underline and strike-out (4, 8) draw the family's plain files.
    int32_t style = font->GetStyle() & 3;
    for (int32_t candidate : kOrder[style])
    {
        if (!record.mFiles[candidate].mPath.IsEmpty())
        {
            // Copies the substitute into the requested slot, so that the returned number leads to
            // it. A bold italic font (3) matched to record 2 with just a bold file gets that file
            // in slot 3 and the number 2 * 4 + 3 = 11.
            if (candidate != style)
                record.mFiles[style] = record.mFiles[candidate];
            break;
        }
    }
    return record.mIndex * 4 + style;
}

RCPtr<LFontFileInfo> LFontFileTable::GetAt(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return mRecords[static_cast<size_t>(index)];
}

SFontFile LFontFileTable::GetFilePath(int32_t fileID) const
{
    if (fileID < 0 || fileID / 4 >= GetCount())
        return {};
    // Undoes GetFileID's packing: 11 / 4 = 2 is the record, 11 % 4 = 3 the slot.
    return mRecords[static_cast<size_t>(fileID / 4)]->mFiles[fileID % 4];
}
}
