#pragma once
// The control panel's application object: it keeps the open root windows and runs the idle
// pass that delivers every queued notification of the program. Only what the framework's
// notification pump needs of it lives here so far.
#include "ZIZizuzorir/Application/RootWindow.h"
#include "ZIZizuzorir/Notification/NotificationClient.h"
#include "ZIZizuzorir/Renderer/MeasurementRenderer.h"

namespace VX
{
class LFrameworkApp : public LNotificationClient
{
public:
    // Adds a window unless it is listed (found by identity): its index.
    int32_t AddRootWindow(const RCPtr<LRootWindow>& window);
    // The number of windows left, or -1 when the window is not listed.
    int32_t RemoveRootWindow(const LRootWindow* window);

    // One idle pass: the queue of every notification center, the newest center first, then
    // the idle pass of every root window, the last added first, all with `sendIdle`. Every
    // window is visited even after one reported work. True when any center or window still
    // holds notifications. The message loop calls it with true on its first idle call after
    // messages and false on later ones, and asks for more idle calls while it answers true.
    bool ProcessNotifications(bool sendIdle);

    // The renderer that fonts and text layout are measured with; null until one is set.
    static RCPtr<LMeasurementRenderer> GetMainRenderer();
    static void SetMainRenderer(const RCPtr<LMeasurementRenderer>& renderer);

private:
    RCPtrArray<LRootWindow> mRootWindows; // in the order they were added; 0 is the main window
};
}
