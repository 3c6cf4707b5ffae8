#include "tests/support/Gui/XvfbServer.h"

#include "Platform/Gui/GuiTestHooks.h"
#include "tests/support/StopChild.h"
#include "tests/support/TestRoot.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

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
    std::string screen =
        std::to_string(options.Width) + "x" + std::to_string(options.Height) + "x" + std::to_string(options.Depth);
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
        std::string visualClass = std::to_string(options.VisualClass);
        const char* argv[] = {"Xvfb",
                              "-displayfd",
                              reportFd.c_str(),
                              "-screen",
                              "0",
                              screen.c_str(),
                              "-dpi",
                              dpi.c_str(),
                              "-nolisten",
                              "tcp",
                              "-noreset",
                              "-r",
                              "-ardelay",
                              "3600000",
                              "-auth",
                              mAuthorityFile.c_str(),
                              options.Glx ? "+extension" : "-extension",
                              "GLX",
                              options.IndirectGlx ? "+iglx" : "-iglx",
                              options.VisualClass >= 0 ? "-cc" : nullptr,
                              visualClass.c_str(),
                              nullptr};
        execvp("Xvfb", const_cast<char* const*>(argv));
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
    if (mPid > 0)
        StopChild(mPid, "Xvfb " + mDisplayName);
}

namespace
{
bool SameOptions(const DisplayOptions& a, const DisplayOptions& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.DotsPerInch == b.DotsPerInch && a.Glx == b.Glx &&
           a.Depth == b.Depth && a.IndirectGlx == b.IndirectGlx && a.VisualClass == b.VisualClass;
}

// A case that runs after another finds the display as a fresh server has it: a case's real
// input leaves the pointer where it last pressed, and a window the next case opens there would
// start out hovered.
void PutPointerAtTheCentre(const XvfbServer& server)
{
    Display* display = XOpenDisplay(server.DisplayName().c_str());
    if (!display)
    {
        ADD_FAILURE() << "cannot reach the test's display " << server.DisplayName();
        return;
    }
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, server.Options().Width / 2,
                 server.Options().Height / 2);
    XSync(display, False);
    XCloseDisplay(display);
}
}

const XvfbServer& UseDisplay(const DisplayOptions& options)
{
    // One server for each set of options that the process's cases asked for, kept for the
    // cases after, with the case that used it last.
    struct Kept
    {
        std::unique_ptr<XvfbServer> Server;
        const testing::TestInfo* LastCase = nullptr;
    };
    static std::vector<Kept> servers;
    static const XvfbServer* current = nullptr;
    auto found = std::find_if(servers.begin(), servers.end(),
                              [&](const Kept& kept) { return SameOptions(kept.Server->Options(), options); });
    if (found == servers.end())
    {
        servers.push_back({std::make_unique<XvfbServer>(options)});
        found = std::prev(servers.end());
    }
    const XvfbServer& server = *found->Server;
    if (server.DisplayName().empty())
        return server;
    if (current != &server)
    {
        setenv("DISPLAY", server.DisplayName().c_str(), 1);
        setenv("XAUTHORITY", server.AuthorityFile().c_str(), 1);
        // The calling thread may hold a connection to the display of an earlier case.
        if (current)
            Platform::UseDisplayOnThisThread(server.DisplayName());
        current = &server;
    }
    const testing::TestInfo* thisCase = testing::UnitTest::GetInstance()->current_test_info();
    if (found->LastCase != thisCase)
    {
        PutPointerAtTheCentre(server);
        found->LastCase = thisCase;
    }
    return server;
}
}
