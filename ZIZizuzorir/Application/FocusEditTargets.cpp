/*
 * Routes the clipboard's edit requests to the control that has the focus when they arrive: each
 * query and each edit looks the target up afresh, so no control is held between calls.
 */
#include "ZIZizuzorir/Application/FocusEditTargets.h"

#include "ZIZizuzorir/Application/FrameworkApp.h"
#include "ZIZizuzorir/ControlBase/Control.h"

namespace VX
{
HWND LFocusEditTargets::GetClipboardOwner() const
{
    RCPtr<LRootWindow> window = mApplication.GetRootWindow(0);
    IWindowOSServices* services = window ? window->GetWindowServices() : nullptr;
    return services ? services->GetNativeHandle() : nullptr;
}

RCPtr<LControl> LFocusEditTargets::FindEditTarget() const
{
    RCPtr<LRootWindow> window = mApplication.GetActiveRootWindow();
    RCPtr<LControl> focus = window ? window->GetFocusControl() : nullptr;
    RCPtr<LControl> target = focus ? focus->GetEditTarget() : nullptr;
    // A control may name a target that does not accept the role at the moment; that counts as no
    // target.
    return target && target->IsEditTarget() ? target : nullptr;
}

bool LFocusEditTargets::CanPerformEdit(int32_t kind) const
{
    RCPtr<LControl> target = FindEditTarget();
    return target && target->CanPerformEdit(kind);
}

int32_t LFocusEditTargets::PerformEdit(int32_t kind)
{
    RCPtr<LControl> target = FindEditTarget();
    // Asked again because focus or control state may have changed since an earlier query; 1 means
    // no edit was attempted.
    if (!target || !target->CanPerformEdit(kind))
        return 1;
    return target->PerformEdit(kind);
}
}
