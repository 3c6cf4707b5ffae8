#pragma once
// Compiles generated code, without linking, as the project compiles its own: the compiler and
// flags the build wrote into the file GENERATED_CODE_COMPILER (the compiler on its first line,
// then the flags, the repository root on the include path among them), with the folders
// docs/skins.md gives: "ZIZizuzorir/ControlBase" on the include path, and the skin source root's
// "AppSkins/SkeletonSources" and "GeneratedCode" on the quoted one only, so that a skeleton never
// stands in for a system header of its name.
#include "tests/support/BuildPaths.h"
#include "tests/support/RunProgram.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SkinToolTest
{
// The compiler run over the source with those flags and `mode` ("-fsyntax-only", or "-E" to read
// what the headers define).
inline TestSupport::ProgramResult RunGeneratedCodeCompiler(const std::filesystem::path& skinSourceRoot,
                                                           const std::filesystem::path& source,
                                                           const std::vector<std::string>& mode)
{
    std::ifstream flags(GENERATED_CODE_COMPILER);
    std::string compiler;
    std::getline(flags, compiler);
    std::vector<std::string> arguments;
    for (std::string flag; flags >> flag;)
        arguments.push_back(flag);
    arguments.insert(arguments.end(), {"-iquote", (skinSourceRoot / "AppSkins/SkeletonSources").string(), "-iquote",
                                       (skinSourceRoot / "GeneratedCode").string(),
                                       "-I" + TestSupport::SourcePath("ZIZizuzorir/ControlBase")});
    arguments.insert(arguments.end(), mode.begin(), mode.end());
    arguments.push_back(source.string());
    return TestSupport::RunProgram(compiler, arguments);
}

inline TestSupport::ProgramResult CompileGenerated(const std::filesystem::path& skinSourceRoot,
                                                   const std::filesystem::path& source)
{
    return RunGeneratedCodeCompiler(skinSourceRoot, source, {"-fsyntax-only"});
}
}
