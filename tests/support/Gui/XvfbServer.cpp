#include "tests/support/Gui/XvfbServer.h"

#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

namespace TestSupport::Gui
{
namespace
{
constexpr int kStartLimitMs = 30000;

// One authorisation record that any display number matches (the number is known only once
// the server has chosen it): family "wild", no address, no number, an MIT magic cookie.
bool WriteAuthority(const std::string& path)
{
    unsigned char cookie[16];
    if (getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie))
        return false;
    std::string record;
    auto field = [&](const std::string& bytes) {
        record.push_back(static_cast<char>(bytes.size() >> 8));
        record.push_back(static_cast<char>(bytes.size() & 0xFF));
        record += bytes;
    };
    record += std::string("\xFF\xFF", 2); // FamilyWild
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(reinterpret_cast<const char*>(cookie), sizeof cookie));
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    bool written = write(descriptor, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    close(descriptor);
    return written;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}

XvfbServer::XvfbServer(const DisplayOptions& options) : mOptions(options)
{
    // One cookie for all the process's servers, since XAUTHORITY names one file.
    static const bool authorityWritten = WriteAuthority(MachineRoot() + "/Xauthority");
    mAuthorityFile = MachineRoot() + "/Xauthority";
    if (!authorityWritten)
    {
        ADD_FAILURE() << "cannot write the X authority file " << mAuthorityFile;
        return;
    }
    static std::atomic<int> started{0};
    std::string log = MachineRoot() + "/xvfb-" + std::to_string(started++) + ".log";
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        ADD_FAILURE() << "no pipe for Xvfb's display number";
        return;
    }
    std::string screen = std::to_string(options.Width) + "x" + std::to_string(options.Height) + "x24";
    std::string dpi = std::to_string(options.DotsPerInch);
    std::string reportFd = std::to_string(report[1]);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0)
    {
        // The server ends with the test process, however that ends. Held keys do not repeat by
        // themselves (a loaded machine would otherwise add key-downs at random).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        fcntl(report[1], F_SETFD, 0);
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output >= 0)
        {
            dup2(output, STDOUT_FILENO);
            dup2(output, STDERR_FILENO);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", reportFd.c_str(), "-screen", "0", screen.c_str(), "-dpi", dpi.c_str(),
               "-nolisten", "tcp", "-noreset", "-r", "-ardelay", "3600000", "-auth", mAuthorityFile.c_str(),
               options.Glx ? "+extension" : "-extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(report[1]);
    if (pid < 0)
    {
        close(report[0]);
        ADD_FAILURE() << "cannot start Xvfb";
        return;
    }
    mPid = pid;
    std::string number;
    pollfd entry{report[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&entry, 1, kStartLimitMs) > 0)
    {
        char buffer[16];
        ssize_t got = read(report[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<size_t>(got));
    }
    close(report[0]);
    if (number.find('\n') == std::string::npos)
    {
        ADD_FAILURE() << "Xvfb did not start (is it installed? tools/install-deps installs it); its log:\n"
                      << ReadFile(log);
        return;
    }
    mDisplayName = ":" + number.substr(0, number.find('\n'));
}

XvfbServer::~XvfbServer()
{
    if (mPid <= 0)
        return;
    kill(mPid, SIGTERM);
    waitpid(mPid, nullptr, 0);
}

const XvfbServer& UseDisplay(const DisplayOptions& options)
{
    static std::unique_ptr<XvfbServer> server;
    if (!server)
    {
        server = std::make_unique<XvfbServer>(options);
        setenv("DISPLAY", server->DisplayName().c_str(), 1);
        setenv("XAUTHORITY", server->AuthorityFile().c_str(), 1);
    }
    else
    {
        const DisplayOptions& have = server->Options();
        EXPECT_TRUE(have.Width == options.Width && have.Height == options.Height &&
                    have.DotsPerInch == options.DotsPerInch && have.Glx == options.Glx)
            << "the test's display was started with other options";
    }
    return *server;
}
}
