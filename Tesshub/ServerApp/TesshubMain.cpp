// Tesshub: the control server of one device instance.
#include "Platform/Processes/CommandLine.h"
#include "Tesshub/ServerApp/ServerProcess.h"

int main()
{
    return ServerMain(GetCommandLineW());
}
