#pragma once
// Where a test finds the checkout's files and what this build made, found as the test runs: no
// compile of a test carries the folder of its checkout or build, so that the compiler cache
// serves a clone in another folder what an earlier clone compiled.
#include <string>
#include <string_view>

namespace TestSupport
{
// A file or folder of the checkout, by its path from the source root ("Panel/Panel/Skin").
std::string SourcePath(std::string_view relative);

// The folder every program and library of the build lands in (bin/), the running test
// program among them.
const std::string& BuiltFilesFolder();
// A program or library of the build, by its file name ("tolvar-devhost", "libTesslink.so").
std::string BuiltFile(std::string_view name);

// The build folder (the parent of bin/).
const std::string& BuildFolder();
}
