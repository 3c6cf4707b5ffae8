#pragma once
// A child whose skin another descriptor of it shares (as a copy of the description holds it),
// edited through the child control dialog into a label with the label skin of the shared skin's
// name: what both child editors (the children panel, the child-control page) must leave as it was.
#include "ZIZizuzorir/ControlBase/ControlDescriptor.h"
#include "ZIZizuzorir/ControlBase/SkinDescriptor.h"

namespace TestSupport::Gui
{
class ModalDriver;
}

namespace EditorTests
{
class SharedChildSkin
{
public:
    // The button gets a skin it shares with a second descriptor of it.
    explicit SharedChildSkin(const VX::RCPtr<VX::LControlDescriptor>& button);
    // The dialog's answers: class "Framework.Label", the button's name, skin "SharedSkin", OK.
    void Answer(TestSupport::Gui::ModalDriver& driver) const;
    // The button became a label with a label skin; the shared skin and its other holder did not.
    void ExpectLeftShared() const;

private:
    VX::RCPtr<VX::LControlDescriptor> mButton;
    VX::RCPtr<VX::LSkinDescriptor> mShared;
    VX::RCPtr<VX::LSkinDescriptor> mLabelSkin;
    VX::RCPtr<VX::LControlDescriptor> mOtherHolder;
};
}
