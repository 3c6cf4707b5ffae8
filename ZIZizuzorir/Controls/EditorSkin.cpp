#include "ZIZizuzorir/Controls/EditorSkin.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"

namespace VX
{
const WCHAR kSkinEditorSkinName[] = u"Framework.Skinning";

RCPtr<LApplicationDescriptor> GetFactoryApplication()
{
    // The environment hands out what controls need of the factory; the description is the
    // factory's own.
    const auto* factory = dynamic_cast<const LControlFactory*>(GetControlEnvironment().GetControlCreator());
    return factory ? factory->GetApplicationDescriptor() : nullptr;
}

RCPtr<LAppSkin> GetSkinEditorSkin()
{
    RCPtr<LApplicationDescriptor> application = GetFactoryApplication();
    return application ? application->FindSkin(AppSkinName(kSkinEditorSkinName, StringArrayT())) : nullptr;
}

RCPtr<LControl> MakeEditorControl(const WCHAR* name)
{
    auto* factory = dynamic_cast<LControlFactory*>(GetControlEnvironment().GetControlCreator());
    if (!factory)
        return nullptr;
    return factory->LControlFactory::CreateControl(StringW(name), nullptr, GetSkinEditorSkin());
}
}
