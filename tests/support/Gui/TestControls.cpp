/*
 * Closes test dialogs through their root window and makes controls for known descriptor names.
 */
#include "tests/support/Gui/TestControls.h"

namespace TestSupport::Gui
{
bool TestDialog::Close(int32_t result)
{
    if (onClose && !onClose(result))
        return false;
    // Also false when no root window is linked.
    return rootWindow && rootWindow->EndModal(result) == S_OK;
}

RCPtr<VX::LControl> TestControlFactory::CreateControl(const VX::StringW& descriptorName) const
{
    if (!descriptors.count(descriptorName.GetString()))
        return nullptr;
    return RCPtr<VX::LControl>(new TestControl(descriptorName));
}
}
