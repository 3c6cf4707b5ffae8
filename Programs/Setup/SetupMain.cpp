// tolvar-setup: the installation step.
//   tolvar-setup install [--prefix PREFIX]
//   tolvar-setup uninstall [--prefix PREFIX]
// PREFIX is where `cmake --install` (or the Debian package) laid the system out; it defaults
// to the prefix this program is installed in (the folder above its own). The installation
// folder below it is what the registry's SoftwarePath names. The machine root is TOLVAR_ROOT,
// or /var/lib/tolvar, which needs root. Prints each change it makes, and nothing when there
// is nothing to change; what it leaves undone though it succeeds (the signatures, which only
// root makes and removes) goes to standard error.
//   tolvar-setup --help
// Exit status: 0 success, 1 the step failed (the reason on standard error), 2 usage, 3 an
// uninstallation refused because the machine root is set up for another installation (nothing
// changed).
#include "Platform/Core/StandardOutput.h"
#include "Programs/Setup/InstallationStep.h"
#include "Programs/Setup/ProgramSigning.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
// The usage on `to`; --help asks for it on standard output, and is no error.
int Usage(FILE* to = stderr)
{
    std::fprintf(to, "usage: tolvar-setup install|uninstall [--prefix PREFIX]\n");
    return to == stdout ? 0 : 2;
}

// The folder above the one this program's file lies in.
std::string OwnPrefix()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    std::string program(path, static_cast<size_t>(length));
    std::string folder = program.substr(0, program.rfind('/'));
    return folder.substr(0, folder.rfind('/'));
}

// The prefix as one path however it is spelled (relative, through a link, with "./", ".." or a
// trailing separator), as the folder this program lies in is found: an installation set up with
// one spelling is taken back with another. Empty, with `error` set, when it cannot be had.
std::string ResolvedPrefix(const std::string& prefix, std::string* error)
{
    std::string absolute = prefix;
    if (!prefix.empty() && prefix[0] != '/')
    {
        char* current = getcwd(nullptr, 0);
        if (!current)
        {
            *error = "cannot find the prefix " + prefix +
                     ": the working folder it is relative to is gone: " + std::strerror(errno);
            return {};
        }
        absolute = std::string(current) + "/" + prefix;
        std::free(current);
    }
    std::error_code failed;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, failed);
    if (failed)
    {
        *error = "cannot find the prefix " + prefix + ": " + failed.message();
        return {};
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

int Run(int argc, char** argv)
{
    if (argc == 2 && std::string(argv[1]) == "--help")
        return Usage(stdout);
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--prefix" && *argv[3]))
        return Usage();
    const std::string command = argv[1];
    if (command != "install" && command != "uninstall")
        return Usage();
    std::string given = argc == 4 ? argv[3] : OwnPrefix();
    if (given.empty())
    {
        std::fprintf(stderr, "tolvar-setup: cannot tell the prefix: give it with --prefix\n");
        return 1;
    }
    std::string error;
    std::string prefix = ResolvedPrefix(given, &error);
    if (prefix.empty())
    {
        std::fprintf(stderr, "tolvar-setup: %s\n", error.c_str());
        return 1;
    }
    const std::string softwareFolder = (prefix == "/" ? "" : prefix) + "/" + TOLVAR_SOFTWARE_DIR;
    Installation::StepOutcome outcome = command == "install"
                                            ? Installation::Install(softwareFolder, Installation::SignedPrograms())
                                            : Installation::Uninstall(softwareFolder, Installation::SignedPrograms());
    for (const std::string& change : outcome.Changes)
        std::printf("%s\n", change.c_str());
    for (const std::string& notice : outcome.Notices)
        std::fprintf(stderr, "tolvar-setup: %s\n", notice.c_str());
    if (!outcome.Error.empty())
    {
        std::fprintf(stderr, "tolvar-setup: %s\n", outcome.Error.c_str());
        return outcome.OtherInstallation ? 3 : 1;
    }
    return 0;
}
}

// What was printed must have reached the output for the run to succeed.
int main(int argc, char** argv)
{
    return Platform::ExitStatusAfterOutput("tolvar-setup", Run(argc, argv));
}
