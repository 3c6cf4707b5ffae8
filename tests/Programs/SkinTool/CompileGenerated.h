#pragma once
// Compiles generated code, without linking, as the project compiles its own: the compiler and
// flags the build wrote into the file GENERATED_CODE_COMPILER (the compiler on its first line,
// then the flags, the repository root on the include path among them), with more folders on
// the include path.
#include "tests/support/RunProgram.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SkinToolTest
{
inline TestSupport::ProgramResult CompileGenerated(const std::vector<std::filesystem::path>& includeFolders,
                                                   const std::filesystem::path& source)
{
    std::ifstream flags(GENERATED_CODE_COMPILER);
    std::string compiler;
    std::getline(flags, compiler);
    std::vector<std::string> arguments;
    for (std::string flag; flags >> flag;)
        arguments.push_back(flag);
    for (const std::filesystem::path& folder : includeFolders)
        arguments.push_back("-I" + folder.string());
    arguments.insert(arguments.end(), {"-fsyntax-only", source.string()});
    return TestSupport::RunProgram(compiler, arguments);
}
}
