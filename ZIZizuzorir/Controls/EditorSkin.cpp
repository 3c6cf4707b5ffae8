#include "ZIZizuzorir/Controls/EditorSkin.h"

#include "ZIZizuzorir/ControlBase/ApplicationDescriptor.h"
#include "ZIZizuzorir/ControlBase/ControlEnvironment.h"
#include "ZIZizuzorir/ControlBase/ControlFactory.h"

namespace VX
{
const WCHAR kSkinEditorSkinName[] = u"Framework.Skinning";

RCPtr<LAppSkin> GetSkinEditorSkin()
{
    // The environment hands out what controls need of the factory; the description is the
    // factory's own.
    const auto* factory = dynamic_cast<const LControlFactory*>(GetControlEnvironment().GetControlCreator());
    if (!factory || !factory->GetApplicationDescriptor())
        return nullptr;
    return factory->GetApplicationDescriptor()->FindSkin(AppSkinName(kSkinEditorSkinName, StringArrayT()));
}

RCPtr<LControl> MakeEditorControl(const WCHAR* name)
{
    auto* factory = dynamic_cast<LControlFactory*>(GetControlEnvironment().GetControlCreator());
    if (!factory)
        return nullptr;
    return factory->LControlFactory::CreateControl(StringW(name), nullptr, GetSkinEditorSkin());
}
}
