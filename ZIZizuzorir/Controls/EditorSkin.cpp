#include "ZIZizuzorir/Controls/EditorSkin.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"
#include "ZIZizuzorir/ControlBase/DialogWindow.h"

namespace VX
{
const WCHAR kSkinEditorSkinName[] = u"Framework.Skinning";

LControlFactory* GetFactory()
{
    // The environment hands out what controls need of the factory; the description and the
    // current skin are the factory's own.
    return dynamic_cast<LControlFactory*>(GetControlEnvironment().GetControlCreator());
}

RCPtr<LApplicationDescriptor> GetFactoryApplication()
{
    const LControlFactory* factory = GetFactory();
    return factory ? factory->GetApplicationDescriptor() : nullptr;
}

RCPtr<LAppSkin> GetSkinEditorSkin()
{
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    return application ? application->FindSkin(AppSkinName(kSkinEditorSkinName, StringArrayT())) : nullptr;
}

RCPtr<LControl> MakeEditorControl(const WCHAR* name)
{
    LControlFactory* factory = GetFactory();
    if (!factory)
        return nullptr;
    return factory->LControlFactory::CreateControl(StringW(name), nullptr, GetSkinEditorSkin());
}

void DiscardUnopened(const RCPtr<LControl>& made)
{
    made->Close();
    made->ReleaseInternalReferences();
}

void BringWindowToFront(const LControl& control, bool show)
{
    if (auto* window = dynamic_cast<IDialogWindow*>(control.GetControlWindow().Get()))
        window->BringToFront(show);
}
}
