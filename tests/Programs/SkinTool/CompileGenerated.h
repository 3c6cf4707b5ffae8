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
inline TestSupport::ProgramResult CompileGenerated(const std::filesystem::path& skinSourceRoot,
                                                   const std::filesystem::path& source)
{
    std::ifstream flags(GENERATED_CODE_COMPILER);
    std::string compiler;
    std::getline(flags, compiler);
    std::vector<std::string> arguments;
    for (std::string flag; flags >> flag;)
        arguments.push_back(flag);
    arguments.insert(arguments.end(),
                     {"-iquote", (skinSourceRoot / "AppSkins/SkeletonSources").string(), "-iquote",
                      (skinSourceRoot / "GeneratedCode").string(),
                      "-I" + TestSupport::SourcePath("ZIZizuzorir/ControlBase"), "-fsyntax-only", source.string()});
    return TestSupport::RunProgram(compiler, arguments);
}
}
