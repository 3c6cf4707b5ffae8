#pragma once
// What the loader reads of a program or library to find the libraries it loads: the names it
// needs and its run paths, from the dynamic section of a 64-bit ELF file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform
{
struct LibraryNeeds
{
    std::vector<std::string> Needed;   // DT_NEEDED, in order
    std::vector<std::string> RunPaths; // the entries of DT_RUNPATH and DT_RPATH, in order
};

// False when `image` is an ELF file but not a 64-bit little-endian one whose dynamic section
// lies within it. A file that is no ELF file at all (a script: the loader never reads it) or
// has no dynamic section (a static program) gives true and nothing.
bool ReadLibraryNeeds(const uint8_t* image, size_t size, LibraryNeeds* needs);
}
