// Tesshub: the control server of one device instance.
#include "Platform/Win32/CommandLine.h"
#include "Tesshub/ServerApp/ServerProcess.h"

int main()
{
    return ServerMain(GetCommandLineW());
}
