/*
 * Parses an ELF image just far enough to learn which libraries it asks for and where it says to
 * look for them. The program headers come first and yield the loaded segments and the dynamic
 * section; the dynamic entries then yield offsets into a string table, which become text only once
 * that table has been found through the segments. Each read from the image is bounds-checked
 * against its size, so a cut-off or made-up file ends in false, not in a read past the end.
 */
#include "Platform/Access/LibraryNeeds.h"

#include <cstring>
#include <elf.h>

namespace Platform
{
namespace
{
// Entries beyond these bounds are not a file the loader would take.
constexpr size_t kMostProgramHeaders = 256;
constexpr size_t kMostDynamicEntries = 4096;

template <class T>
bool ReadAt(const uint8_t* image, size_t size, uint64_t offset, T* value)
{
    // Testing the offset first keeps the subtraction from wrapping. For a 64-byte value in an
    // image of 100 bytes, offset 36 passes and 37 fails.
    if (offset > size || size - offset < sizeof(T))
        return false;
    // Copied, not cast, since an offset taken from the file need not be aligned for T.
    std::memcpy(value, image + offset, sizeof(T));
    return true;
}

struct Loaded
{
    uint64_t Address, Offset, Size;
};

// The file offset of the virtual address `address`, through the loaded segments.
bool FileOffset(const std::vector<Loaded>& segments, uint64_t address, uint64_t* offset)
{
    // Size is the segment's size in the file, so an address in its zero-filled tail has no offset.
    // A segment at 0x1000 with offset 0x400 and size 0x200 turns address 0x1080 into 0x480.
    for (const Loaded& segment : segments)
        if (address >= segment.Address && address - segment.Address < segment.Size)
        {
            *offset = segment.Offset + (address - segment.Address);
            return true;
        }
    return false;
}

// The string at `at` of the string table [start, start + length) of the image.
bool StringAt(const uint8_t* image, size_t size, uint64_t start, uint64_t length, uint64_t at, std::string* text)
{
    if (start > size || length > size - start || at >= length)
        return false;
    const char* first = reinterpret_cast<const char*>(image + start + at);
    const void* end = std::memchr(first, 0, length - at);
    if (!end)
        return false;
    *text = std::string(first, static_cast<const char*>(end));
    return true;
}

// Empty entries are kept: "a::b" gives "a", "" and "b", and an empty list gives one empty entry.
void AddRunPaths(const std::string& list, std::vector<std::string>& runPaths)
{
    size_t from = 0;
    for (size_t to; (to = list.find(':', from)) != std::string::npos; from = to + 1)
        runPaths.push_back(list.substr(from, to - from));
    runPaths.push_back(list.substr(from));
}
}

bool ReadLibraryNeeds(const uint8_t* image, size_t size, LibraryNeeds* needs)
{
    *needs = LibraryNeeds{};
    if (size < SELFMAG || std::memcmp(image, ELFMAG, SELFMAG) != 0)
        return true;
    Elf64_Ehdr header;
    // The loop below steps by sizeof(Elf64_Phdr), so a file that states another entry size would
    // be read at the wrong places.
    if (!ReadAt(image, size, 0, &header) || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phnum > kMostProgramHeaders)
        return false;
    std::vector<Loaded> segments;
    bool hasDynamic = false;
    Elf64_Phdr dynamic{};
    for (size_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr program;
        if (header.e_phoff > size || !ReadAt(image, size, header.e_phoff + i * sizeof(Elf64_Phdr), &program))
            return false;
        if (program.p_type == PT_LOAD)
            segments.push_back({program.p_vaddr, program.p_offset, program.p_filesz});
        else if (program.p_type == PT_DYNAMIC)
        {
            hasDynamic = true;
            dynamic = program;
        }
    }
    if (!hasDynamic)
        return true;

    // Only offsets are gathered here, since DT_STRTAB and DT_STRSZ may come after the entries that
    // rely on them.
    std::vector<uint64_t> needed, runPaths;
    uint64_t tableAddress = 0, tableSize = 0;
    bool hasTable = false;
    uint64_t entries = dynamic.p_filesz / sizeof(Elf64_Dyn);
    if (entries > kMostDynamicEntries)
        return false;
    for (uint64_t i = 0; i < entries; ++i)
    {
        Elf64_Dyn entry;
        if (dynamic.p_offset > size || !ReadAt(image, size, dynamic.p_offset + i * sizeof(Elf64_Dyn), &entry))
            return false;
        if (entry.d_tag == DT_NULL)
            break;
        switch (entry.d_tag)
        {
        case DT_NEEDED:
            needed.push_back(entry.d_un.d_val);
            break;
        case DT_RUNPATH:
        case DT_RPATH:
            runPaths.push_back(entry.d_un.d_val);
            break;
        case DT_STRTAB:
            tableAddress = entry.d_un.d_ptr;
            hasTable = true;
            break;
        case DT_STRSZ:
            tableSize = entry.d_un.d_val;
            break;
        }
    }
    if (needed.empty() && runPaths.empty())
        return true;
    // DT_STRTAB holds a virtual address, while the image is laid out by file offset, so it has to
    // go through the segments.
    uint64_t tableOffset;
    if (!hasTable || !FileOffset(segments, tableAddress, &tableOffset))
        return false;
    std::string text;
    for (uint64_t at : needed)
    {
        if (!StringAt(image, size, tableOffset, tableSize, at, &text))
            return false;
        needs->Needed.push_back(text);
    }
    for (uint64_t at : runPaths)
    {
        if (!StringAt(image, size, tableOffset, tableSize, at, &text))
            return false;
        AddRunPaths(text, needs->RunPaths);
    }
    return true;
}
}
