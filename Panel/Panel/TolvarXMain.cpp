// Tolvar X, the control panel: one instance per user, started by the user or by the ASIO
// driver's control-panel call. Exit code 0 after a normal close or handing over to the running
// instance, 1 after a failed start.
#include "Panel/Panel/UI/Common/Application.h"
#include "ZIZizuzorir/Application/FrameworkHost.h"

int main()
{
    VX::MFCFrameworkApp<LApplication> host;
    return host.Main();
}
