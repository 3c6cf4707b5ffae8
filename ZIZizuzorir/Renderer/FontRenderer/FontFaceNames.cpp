/*
 * Walks a TrueType file from its header to its naming records and collects family and subfamily
 * pairs. ReadFontFaceNames works out where each font starts; ReadFontNames finds that font's
 * naming table through FindNamingTable and decodes the strings with ReadName. A failed read makes
 * each of them return false, which ends the walk. Pairs gather in a local list and reach the
 * caller only once the whole file has been read.
 */
#include "ZIZizuzorir/Renderer/FontRenderer/FontFaceNames.h"

#include <array>
#include <cctype>
#include <string>

namespace VX
{
namespace
{
// All numbers in a TrueType file are big-endian.
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

constexpr uint16_t kPlatformMacintosh = 1;
constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kLanguageMacEnglish = 0;
constexpr uint16_t kLanguageWindowsUsEnglish = 1033;
constexpr uint16_t kNameFamily = 1;
constexpr uint16_t kNameSubfamily = 2;

// Where the font's naming table starts; 0 when it has none (the tag list ends, or an empty
// tag ends it early). False for a directory the file does not hold.
bool FindNamingTable(IFontFileBytes& file, uint64_t fontOffset, uint64_t& tableOffset)
{
    tableOffset = 0;
    std::array<uint8_t, 12> header;
    if (!file.Read(fontOffset, header.data(), header.size()))
        return false;
    uint16_t tableCount = U16(&header[4]);
    // A table record takes 16 bytes, with the tag at byte 0 and the table's offset at byte 8. The
    // count has 16 bits, so this buffer stays below 1 MiB whatever the header says.
    std::vector<uint8_t> records(size_t{tableCount} * 16);
    if (!records.empty() && !file.Read(fontOffset + 12, records.data(), static_cast<uint32_t>(records.size())))
        return false;
    for (uint16_t i = 0; i < tableCount; ++i)
    {
        const uint8_t* record = &records[size_t{i} * 16];
        if (record[0] == 0)
            return true;
        std::string tag;
        for (int k = 0; k < 4 && record[k] != 0; ++k)
            tag += static_cast<char>(std::tolower(record[k]));
        if (tag == "name")
        {
            // This offset counts from the start of the file, also inside a collection, so
            // fontOffset is not added.
            tableOffset = U32(&record[8]);
            return true;
        }
    }
    return true;
}

bool ReadName(IFontFileBytes& file, uint64_t offset, uint16_t platform, uint16_t length, StringW& name)
{
    name.Empty();
    if (length == 0)
        return true;
    std::vector<uint8_t> bytes(length);
    if (!file.Read(offset, bytes.data(), length))
        return false;
    if (platform == kPlatformMacintosh)
    {
        // Macintosh names hold one byte per character; Windows names are big-endian UTF-16 and are
        // put together below.
        name.AssignNarrow(reinterpret_cast<const char*>(bytes.data()), length);
        return true;
    }
    std::u16string text;
    // Stops before an odd trailing byte: a length of 5 gives two code units and drops the fifth
    // byte.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(U16(&bytes[i]));
    name = StringW(text.c_str(), static_cast<int32_t>(text.size()));
    return true;
}

bool ReadFontNames(IFontFileBytes& file, int32_t faceIndex, uint64_t fontOffset, std::vector<SFontFaceName>& names)
{
    uint64_t table = 0;
    if (!FindNamingTable(file, fontOffset, table))
        return false;
    if (table == 0)
        return true;
    std::array<uint8_t, 6> header;
    if (!file.Read(table, header.data(), header.size()))
        return false;
    uint16_t recordCount = U16(&header[2]);
    // The records' string offsets count from this storage area, not from the table: a table at
    // 1000, a storage offset of 78 and a record offset of 20 put the string at 1098.
    uint64_t storage = table + U16(&header[4]);
    std::vector<uint8_t> records(size_t{recordCount} * 12);
    if (!records.empty() && !file.Read(table + 6, records.data(), static_cast<uint32_t>(records.size())))
        return false;
    StringW family, subfamily;
    for (uint16_t i = 0; i < recordCount; ++i)
    {
        const uint8_t* record = &records[size_t{i} * 12];
        uint16_t platform = U16(&record[0]), language = U16(&record[4]), nameID = U16(&record[6]);
        bool wanted = (platform == kPlatformMacintosh && language == kLanguageMacEnglish) ||
                      (platform == kPlatformWindows && language == kLanguageWindowsUsEnglish);
        if (!wanted || (nameID != kNameFamily && nameID != kNameSubfamily))
            continue;
        StringW name;
        if (!ReadName(file, storage + U16(&record[10]), platform, U16(&record[8]), name))
            return false;
        // An empty name settles nothing, so a later record may still supply it.
        if (name.IsEmpty())
            continue;
        if (nameID == kNameFamily && family.IsEmpty())
            family = name;
        else if (nameID == kNameSubfamily && subfamily.IsEmpty())
            subfamily = name.ToLower();
        if (!family.IsEmpty() && !subfamily.IsEmpty())
        {
            // Clearing both lets the next records start a new pair. A family that never meets a
            // subfamily adds no entry.
            names.push_back({faceIndex, family, subfamily});
            family.Empty();
            subfamily.Empty();
        }
    }
    return true;
}
}

bool ReadFontFaceNames(IFontFileBytes& file, std::vector<SFontFaceName>& names)
{
    std::array<uint8_t, 12> header;
    if (!file.Read(0, header.data(), header.size()))
        return false;
    // A plain file is a single font whose table directory starts at byte 0.
    std::vector<uint64_t> fontOffsets{0};
    if (header[0] == 't' && header[1] == 't' && header[2] == 'c' && header[3] == 'f')
    {
        uint32_t fontCount = U32(&header[8]);
        // Each offset takes four bytes of the file: a count the file cannot hold fails here,
        // before anything is allocated for it.
        std::array<uint8_t, 4> last;
        // Probes the last offset: for 3 fonts it lies at 12 + 2 * 4 = 20. A collection of no fonts
        // succeeds and adds no names.
        if (fontCount == 0 || !file.Read(12 + (uint64_t{fontCount} - 1) * 4, last.data(), last.size()))
            return fontCount == 0;
        std::vector<uint8_t> offsets(size_t{fontCount} * 4);
        if (!file.Read(12, offsets.data(), static_cast<uint32_t>(offsets.size())))
            return false;
        fontOffsets.clear();
        for (uint32_t i = 0; i < fontCount; ++i)
            fontOffsets.push_back(U32(&offsets[size_t{i} * 4]));
    }
    std::vector<SFontFaceName> found;
    for (size_t i = 0; i < fontOffsets.size(); ++i)
    {
        if (!ReadFontNames(file, static_cast<int32_t>(i), fontOffsets[i], found))
            return false;
    }
    names.insert(names.end(), found.begin(), found.end());
    return true;
}
}
