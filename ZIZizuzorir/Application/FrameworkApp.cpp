#include "ZIZizuzorir/Application/FrameworkApp.h"

#include "ZIZizuzorir/Notification/NotificationCenter.h"

namespace VX
{
namespace
{
RCPtr<LMeasurementRenderer>& MainRenderer()
{
    static RCPtr<LMeasurementRenderer> renderer;
    return renderer;
}
}

RCPtr<LMeasurementRenderer> LFrameworkApp::GetMainRenderer()
{
    return MainRenderer();
}

void LFrameworkApp::SetMainRenderer(const RCPtr<LMeasurementRenderer>& renderer)
{
    MainRenderer() = renderer;
}

int32_t LFrameworkApp::AddRootWindow(const RCPtr<LRootWindow>& window)
{
    int32_t index = mRootWindows.FindItem(window.Get());
    return index >= 0 ? index : mRootWindows.Add(window);
}

int32_t LFrameworkApp::RemoveRootWindow(const LRootWindow* window)
{
    int32_t index = mRootWindows.FindItem(window);
    if (index < 0)
        return -1;
    return mRootWindows.RemoveItems(static_cast<uint32_t>(index), 1);
}

bool LFrameworkApp::ProcessNotifications(bool sendIdle)
{
    bool pending = LNotificationCenterManager::GetInstance()->ProcessNotifications(sendIdle);
    // A window may close during its own pass; the copy keeps the others in reach.
    RCPtrArray<LRootWindow> windows(mRootWindows);
    for (uint32_t i = windows.GetCount(); i-- > 0;)
        if (*windows.GetAt(i))
            pending |= (*windows.GetAt(i))->OnIdle(sendIdle);
    return pending;
}
}
