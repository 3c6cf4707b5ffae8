#pragma once
// The installation, as the tests meet it: the installation step's own code run for this
// build, and this build installed with `cmake --install` into the test's machine root.
#include "tests/support/RunProgram.h"

#include <string>
#include <vector>

namespace TestSupport
{
// The installation step for this build as it lies in its build folder, where the server, the
// client library and the ASIO driver lie together in bin/ as they do in an installation
// folder: what `tolvar-setup install` writes for an installed prefix, written with the same
// code. The stack then finds its parts through the registry, as an installed system does.
void InstallBuild();

// One value of the shared driver key, written where the installation step keeps it (for the
// tests of what the readers make of values an installation does not write).
void SetInstallationValue(const char16_t* name, const std::string& text);

// This build installed into `prefix` with `cmake --install`.
ProgramResult InstallBuildInto(const std::string& prefix);

// This build installed beside the test's machine root, once per process: its prefix, or empty
// (with the test failed) when the installation failed. Programs that run under another
// account run from here, since the build folder may lie where only its owner reaches.
std::string InstalledPrefix();
// The installation folder below the prefix (the registry's SoftwarePath).
std::string InstalledSoftwareFolder();

// An installation folder of stand-ins, made with its missing parents: the files the installation
// step looks for (the programs it signs among them), each a line of text so that signing them
// takes no time, writable by their owner alone, as the step asks of what it signs. Their names.
std::vector<std::string> StandInInstallation(const std::string& folder);
}
