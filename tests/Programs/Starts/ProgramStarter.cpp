// Starts a program as one of the system's programs starts one, then waits to be ended: the
// starter of the table of program starts (ProgramStartsTest.cpp). The first argument names the
// place, the second what it starts:
//   library-server ID       the client library starting a device's server (StartServer)
//   placed-program PATH     a program a stored value names, as the ASIO driver starts the
//                           control panel (CreatePlacedProcess)
//   service-server ID       the service starting a device's server (LaunchServer)
//   console-start PATH      the service starting the driver replacer in the console session
//                           (START_PROBE_REPORT, which its clean environment drops, as its argument)
//   shell-open URL          the control panel's Support opener (ShellExecuteW "open")
// Prints "started" once the start returned, or why it failed (exit status 1).
#include "Platform/Gui/Shell.h"
#include "Platform/Processes/Processes.h"
#include "Platform/Service/CheckedProgram.h"
#include "Platform/Service/ConsoleStart.h"
#include "Platform/Text/TextConversion.h"
#include "Tesslink/Common/ServerStart.h"
#include "Tesswatch/Common/ServerLaunch.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string Start(const std::string& place, const std::string& what)
{
    const std::u16string wide = Platform::Utf8ToUtf16(what.c_str(), what.size());
    if (place == "library-server")
        return StartServer(VX::StringW(wide.c_str())) ? "" : "StartServer failed";
    if (place == "placed-program")
    {
        std::u16string commandLine = u"\"" + wide + u"\"";
        std::vector<WCHAR> writable(commandLine.begin(), commandLine.end());
        writable.push_back(0);
        PROCESS_INFORMATION process{};
        std::string refusal;
        return Platform::CreatePlacedProcess(wide.c_str(), writable.data(), &process, &refusal)
                   ? ""
                   : "CreatePlacedProcess failed: " + refusal;
    }
    if (place == "service-server")
        return ServerLaunch::LaunchServer(VX::StringW(wide.c_str())).ToNarrow().GetString();
    if (place == "console-start")
    {
        // The console's environment is a clean one: where to report goes as an argument.
        const char* report = std::getenv("START_PROBE_REPORT");
        return Platform::StartInConsoleSession(Platform::CheckedProgram(what, "Tessmend"), {what, report ? report : ""},
                                               {})
            .Error;
    }
    if (place == "shell-open")
    {
        auto result = reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, 1));
        return result > 32 ? "" : "ShellExecuteW failed: " + std::to_string(result);
    }
    return "unknown place " + place;
}
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: program_starter PLACE WHAT\n");
        return 2;
    }
    std::string failure = Start(argv[1], argv[2]);
    if (!failure.empty())
    {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
