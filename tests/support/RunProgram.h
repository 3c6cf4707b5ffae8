#pragma once
// Runs a program of ours to its end, as a test's second process.
#include <string>
#include <vector>

namespace TestSupport
{
struct ProgramResult
{
    int ExitCode = -1; // -1 unless the program exited normally
    std::string Output;
    std::string Errors;
};

// The program sees the test's environment (its TOLVAR_ROOT included).
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments);
}
