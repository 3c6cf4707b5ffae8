#pragma once
// What the control base asks of the tool tip and the context menu it makes from the skin's
// descriptions "toolTip" and "contextMenu". Their classes are controls built on this layer, so
// the base reaches them through these interfaces rather than their headers.
#include "ZIZizuzorir/ControlBase/ControlRecords.h"
#include "ZIZizuzorir/ControlBase/MenuDescriptor.h"

namespace VX
{
class LNotificationReceiver;

class IToolTip
{
public:
    // Starts showing the tool tip's text (set as the control's text first). 0.
    virtual HRESULT Activate() = 0;
    // Hides it and has it detached from its owner. 0.
    virtual HRESULT Deactivate() = 0;

protected:
    ~IToolTip() = default;
};

class IContextMenu
{
public:
    // Shows a deep copy of the menu. E_INVALIDARG for null.
    virtual HRESULT SetMenuDescriptor(const RCPtr<LMenuDescriptor>& menu) = 0;
    // Places the menu at the pointer, shows it and gives it the focus. 0.
    virtual HRESULT ShowAtCursor() = 0;
    // The receiver of the items' commands.
    virtual void SetCommandReceiver(const RCPtr<LNotificationReceiver>& receiver) = 0;
    // The control asked for the items' states.
    virtual void SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater) = 0;

protected:
    ~IContextMenu() = default;
};
}
