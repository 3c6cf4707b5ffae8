// A control's context menu: a child popup menu made from the current skin's description
// "contextMenu", shown at the pointer on a right click.
#include "ZIZizuzorir/ControlBase/Control.h"
#include "ZIZizuzorir/ControlBase/ControlCreator.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/MenuTargets.h"

namespace VX
{
HRESULT LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    IControlCreator* factory = GetControlEnvironment().GetControlCreator();
    if (!factory)
        return S_OK;
    const RCPtr<LControlDescriptor>& descriptor = factory->GetControlDescriptor(u"contextMenu");
    if (!descriptor)
        return S_OK;
    CloseChildrenNamed(u"contextMenu");
    RCPtr<LControl> child = factory->CreateChildControl(descriptor, RCPtr<LControl>(this));
    IContextMenu* popup = dynamic_cast<IContextMenu*>(child.Get());
    if (!popup)
    {
        if (child)
            child->Close();
        return S_OK;
    }
    child->SetVisible(false);
    if (mMenuReceiver)
        popup->SetCommandReceiver(mMenuReceiver);
    // The control decides the items' states, whoever receives their commands.
    popup->SetItemUpdater(GetMenuItemUpdater());
    popup->SetMenuDescriptor(menu);
    popup->ShowAtCursor();
    return S_OK;
}
}
