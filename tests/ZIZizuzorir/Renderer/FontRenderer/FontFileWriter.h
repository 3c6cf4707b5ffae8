#pragma once
// TrueType files made for tests: fonts that hold only a naming table (all the font-file scan
// reads), collections put together from whole font files, and files written to disk.
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport::Fonts
{
// A font of one table, "name", giving the family and subfamily on the Macintosh platform
// (language 0) and the Windows platform (US English).
std::string NameOnlyFont(const std::string& family, const std::string& subfamily);
// A collection ("ttcf", version 1.0) of the fonts in order: each font's bytes are placed
// whole, at a four-byte boundary, and the offsets of its table directory moved with it.
std::string Collection(const std::vector<std::string>& fonts);
// The whole content of a file; fails the test when it cannot be read.
std::string ReadFile(const std::string& path);
// Writes (and replaces) a file; fails the test when it cannot.
void WriteFile(const std::string& path, const std::string& bytes);
}
