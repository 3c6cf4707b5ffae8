/*
 * Builds font files in memory as strings of big-endian bytes, and reads and writes whole files. A
 * single font is a header, one directory entry and a naming table. A collection joins finished
 * fonts and rewrites their table offsets, which there count from the start of the whole file.
 * Failed file access is reported to the running test without stopping it.
 */
#include "tests/ZIZizuzorir/Renderer/FontRenderer/FontFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace TestSupport::Fonts
{
namespace
{
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void Put32(std::string& out, uint32_t value)
{
    Put16(out, value >> 16);
    Put16(out, value & 0xFFFF);
}

uint32_t Get32(const std::string& bytes, size_t at)
{
    // Each byte passes through uint8_t first, since a char of 0x80 or more may be negative and
    // would spread its sign over the other bytes.
    return uint32_t{static_cast<uint8_t>(bytes[at])} << 24 | uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8 | static_cast<uint8_t>(bytes[at + 3]);
}

void Set32(std::string& bytes, size_t at, uint32_t value)
{
    std::string packed;
    Put32(packed, value);
    // Four bytes replace four, so nothing behind them moves.
    bytes.replace(at, 4, packed);
}

std::string Utf16BigEndian(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
        Put16(out, static_cast<uint8_t>(c));
    return out;
}
}

std::string NameOnlyFont(const std::string& family, const std::string& subfamily)
{
    struct Record
    {
        uint16_t platform, encoding, language, nameID;
        std::string text;
    };
    std::vector<Record> records = {
        {1, 0, 0, 1, family},
        {1, 0, 0, 2, subfamily},
        {3, 1, 1033, 1, Utf16BigEndian(family)},
        {3, 1, 1033, 2, Utf16BigEndian(subfamily)},
    };
    std::string name, strings;
    Put16(name, 0);
    Put16(name, static_cast<uint32_t>(records.size()));
    // Where the strings begin, counted from the table's start: 6 + 12 * 4 = 54.
    Put16(name, static_cast<uint32_t>(6 + 12 * records.size()));
    for (const Record& record : records)
    {
        Put16(name, record.platform);
        Put16(name, record.encoding);
        Put16(name, record.language);
        Put16(name, record.nameID);
        Put16(name, static_cast<uint32_t>(record.text.size()));
        // Taken before the text is appended, so it is the text's own start. "Good Sans" and
        // "Regular" give 0, 9, 16 and 34.
        Put16(name, static_cast<uint32_t>(strings.size()));
        strings += record.text;
    }
    name += strings;

    std::string font;
    Put32(font, 0x00010000); // TrueType outlines
    Put16(font, 1);          // tables
    Put16(font, 16);         // search range
    Put16(font, 0);          // entry selector
    Put16(font, 0);          // range shift
    font += "name";
    Put32(font, 0);       // checksum, not read
    Put32(font, 12 + 16); // offset
    Put32(font, static_cast<uint32_t>(name.size()));
    return font + name;
}

std::string Collection(const std::vector<std::string>& fonts)
{
    std::string header = "ttcf";
    Put32(header, 0x00010000);
    Put32(header, static_cast<uint32_t>(fonts.size()));
    size_t at = 12 + 4 * fonts.size();
    std::string body;
    for (const std::string& font : fonts)
    {
        // Rounds up to a multiple of four: 121 becomes 124, and the body is padded with zeros to
        // match.
        size_t start = (at + body.size() + 3) & ~size_t{3};
        body.resize(start - at, '\0');
        Put32(header, static_cast<uint32_t>(start));
        std::string placed = font;
        uint32_t tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
        for (uint32_t i = 0; i < tables; ++i)
        {
            size_t offsetField = 12 + 16 * size_t{i} + 8;
            Set32(placed, offsetField, Get32(placed, offsetField) + static_cast<uint32_t>(start));
        }
        body += placed;
    }
    return header + body;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // An empty file sets the failure flag on content, not on in, so it reads as an empty string
    // without a failure.
    if (!in)
        ADD_FAILURE() << "cannot read " << path;
    return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}
}
