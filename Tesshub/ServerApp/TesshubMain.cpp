// Tesshub: the control server of one device instance.
#include "Platform/Processes/CommandLine.h"
#include "Tesshub/ServerApp/ServerProcess.h"

#include <csignal>

int main()
{
    // The server inherits its starter's limits: a write of the store past a file-size limit is a
    // write that fails and is reported, not the end of the server while the pedal is attached.
    std::signal(SIGXFSZ, SIG_IGN);
    return ServerMain(GetCommandLineW());
}
