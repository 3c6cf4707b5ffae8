#pragma once
// Compares a dump with its committed expected text. On a difference the dump is saved beside
// the test's working folder as <name>.actual.txt, named in the failure, so that a deliberate
// change of the format can be looked at and committed.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace SkinToolTest
{
inline std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void ExpectText(const std::string& expectedFile, const std::string& name, const std::string& actual)
{
    if (actual == ReadText(expectedFile))
        return;
    std::string saved = name + ".actual.txt";
    std::ofstream(saved, std::ios::binary) << actual;
    ADD_FAILURE() << "the dump differs from " << expectedFile << "; it is saved as " << saved << ":\n" << actual;
}
}
