// Tolvar X, the control panel: one instance per user, started by the user or by the ASIO
// driver's control-panel call. Exit code 0 after a normal close or handing over to the running
// instance, 1 after a failed start.
#include "Panel/Panel/UI/Common/Application.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"

#include <csignal>

int main()
{
    // A file that would pass the size the process may write (a user's file-size limit) is a
    // write that fails, named, and undone with the rest of the skin editor's export or of a
    // settings save, not the end of the panel in the middle of it, its temporary files left
    // behind.
    std::signal(SIGXFSZ, SIG_IGN);
    VX::MFCFrameworkApp<LApplication> host;
    return host.Main();
}
