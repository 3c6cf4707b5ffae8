/*
 * Sets up two descriptors that hold one skin, then scripts the child dialog and checks the
 * outcome. A test constructs the object, calls Answer before the editor opens its modal dialog,
 * and calls ExpectLeftShared once the editor has returned.
 */
#include "tests/ZIZizuzorir/Controls/SharedChildSkin.h"

#include "ZIZizuzorir/Controls/AddEditControlDlg.h"
#include "tests/support/Gui/ModalDriver.h"

#include <gtest/gtest.h>

namespace EditorTests
{
using namespace VX;

SharedChildSkin::SharedChildSkin(const RCPtr<LControlDescriptor>& button)
    : mButton(button),
      mShared(LSkinDescriptor::Create(StringW(u"SharedSkin"), StringW(u"Framework.Button"), button->GetSkinClassName(),
                                      button->GetSkinName(), button->GetControlName())),
      mLabelSkin(LSkinDescriptor::Create(StringW(u"SharedSkin"), StringW(u"Framework.Label"), StringW(), StringW(),
                                         StringW())),
      mOtherHolder(new LControlDescriptor(StringW(u"Framework.Button"), button->GetControlName(),
                                          button->GetSkinClassName(), button->GetSkinName()))
{
    // Both descriptors hold the same skin object, so an edit made in place through one would show
    // in the other.
    mButton->SetSkinDescriptor(mShared);
    mOtherHolder->SetSkinDescriptor(mShared);
}

void SharedChildSkin::Answer(TestSupport::Gui::ModalDriver& driver) const
{
    const StringW name = mButton->GetControlName();
    // The name is captured by value because the step runs later, when the dialog is up. A dialog
    // of another class, or a refused setting, makes the step return false.
    driver
        .Then([name](const RCPtr<LDialog>& shown) {
            auto* dialog = dynamic_cast<LAddEditControlDlg*>(shown.Get());
            return dialog && dialog->SetControl(StringW(u"Framework.Label"), name) == S_OK &&
                   dialog->SetSkinName(StringW(u"SharedSkin")) == S_OK;
        })
        .EndWith(1)
        .Start();
}

void SharedChildSkin::ExpectLeftShared() const
{
    EXPECT_TRUE(mButton->GetClassName() == StringW(u"Framework.Label"));
    EXPECT_TRUE(mButton->GetSkinDescriptor()->GetSkinIdentifier()->GetClassName() == StringW(u"Framework.Label"));
    // Compares the pointer first, then the content below: the other holder must keep the same
    // object, and that object must still be a button skin.
    EXPECT_EQ(mOtherHolder->GetSkinDescriptor(), mShared);
    EXPECT_TRUE(mShared->GetSkinIdentifier()->GetClassName() == StringW(u"Framework.Button"));
    EXPECT_TRUE(mShared->GetSkinIdentifier()->GetSkinName() == StringW(u"SharedSkin"));
}
}
