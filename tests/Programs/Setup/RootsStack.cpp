/*
 * Runs programs for the tests under a time limit, finds running ones through /proc, and keeps a
 * device host, a plugged pedal and the service alive for as long as a RootsStack exists. The
 * constructor goes in steps, each needing the one before: host ready, pedal plugged, service
 * started, attachment seen in the registry. The destructor stops the service first, then uses
 * ProcessesOf to find the servers left under this process's machine root.
 */
#include "tests/Programs/Setup/RootsStack.h"

#include "Platform/Core/MachineRoot.h"
#include "Platform/Core/WinError.h"
#include "Platform/Registry/Registry.h"
#include "tests/support/Eventually.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport
{
namespace
{
namespace fs = std::filesystem;

std::string Content(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}
}

std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& root)
{
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc"))
    {
        const std::string name = entry.path().filename();
        if (name.empty() || name[0] < '1' || name[0] > '9')
            continue;
        // A process may end during the walk; its link then reads as an empty path, which matches
        // no program, instead of throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != program)
            continue;
        // Entries in environ end in a null byte, so searching with it keeps root "/tmp/a" from
        // matching a process whose root is "/tmp/a.member".
        if (Content(entry.path() / "environ").find("TOLVAR_ROOT=" + root + std::string(1, '\0')) != std::string::npos)
            found.push_back(std::stoi(name));
    }
    return found;
}

// The command's first element must be a path, as execv does not search PATH. Output goes to files,
// so a child that prints a lot never blocks on a full pipe while this only waits.
ProgramResult RunBounded(int seconds, const std::vector<std::string>& command)
{
    char folder[] = "/tmp/tolvar-run-XXXXXX";
    ProgramResult result;
    if (!mkdtemp(folder))
        return result;
    const std::string output = std::string(folder) + "/out", errors = std::string(folder) + "/err";
    pid_t child = fork();
    if (child == 0)
    {
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // 126 means the output could not be set up, 127 that the program could not be started. The
        // copies dup2 makes stay open across execv, unlike the originals.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited)
    {
        // One poll each tenth of a second: a limit of 3 seconds allows 30 sleeps before the kill.
        if (waited >= seconds * 10)
        {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            // Shaped as a wait status for a normal exit with 137 (128 + SIGKILL's 9), so a timeout
            // reads as 137 below, while a child ended by another signal gives -1.
            status = 137 << 8;
            break;
        }
        usleep(100000);
    }
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Output = Content(output);
    result.Errors = Content(errors);
    fs::remove_all(folder);
    return result;
}

RootsStack::RootsStack(const std::string& prefix, const std::string& software)
    : host(prefix + "/bin/tolvar-devhost", {"--stepped"}), software(software)
{
    if (host.FirstLine() != "ready")
        return;
    pedal = host.Plug("1a2b 00c4 SP1 loop=on");
    if (pedal.empty())
        return;
    service = std::make_unique<ChildProcess>(software + "/Tesswatch", std::vector<std::string>{});
    const std::u16string attached = u"Software\\WOW6432Node\\Kestrin\\Audio\\Drivers\\{ba5441a1-713d-47bd-9ac1-"
                                    u"0dcec9af1000}\\010203042B1A0000C4000000DECAFBAD\\Instances\\"
                                    u"00000000000000000000000000000001\\Attached";
    Recorded = Eventually([&] {
        HKEY key = nullptr;
        bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, attached.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key)
            RegCloseKey(key);
        return found;
    });
}

RootsStack::~RootsStack()
{
    // Null when the constructor returned before starting it.
    if (service)
    {
        kill(service->Pid(), SIGTERM);
        service->WaitForExit(30000);
    }
    // The servers outlive the service while their pedal is there.
    for (pid_t server : ProcessesOf(software + "/Tesshub", Platform::MachineRoot()))
        kill(server, SIGKILL);
}
}
