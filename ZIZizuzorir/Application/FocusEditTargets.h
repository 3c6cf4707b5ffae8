#pragma once
// The clipboard's edit targets in the application's windows: the edit target of the active
// root window's focus control, and the main window as the clipboard's owner.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/ClipBoard/EditTarget.h"

namespace VX
{
class LControl;
class LFrameworkApp;

class LFocusEditTargets final : public IEditTargetSource
{
public:
    explicit LFocusEditTargets(const LFrameworkApp& application) : mApplication(application) {}

    HWND GetClipboardOwner() const override;
    bool CanPerformEdit(int32_t kind) const override;
    int32_t PerformEdit(int32_t kind) override;

private:
    // The edit target of the active window's focus control; null when there is none.
    RCPtr<LControl> FindEditTarget() const;

    const LFrameworkApp& mApplication;
};
}
