#include "ZIZizuzorir/Application/RootWindow.h"

namespace VX
{
bool LRootWindow::OnIdle(bool sendIdle)
{
    return ProcessNotifications(sendIdle);
}

HRESULT LRootWindow::ReleaseInternalReferences()
{
    RemoveAllClients();
    return Close();
}
}
