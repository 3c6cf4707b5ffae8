#pragma once
// The skin editor's own application skin, "Framework.Skinning": every editor dialog and panel is
// made from its control descriptors. It comes from the skin source tree
// ("SharedComponents/Skins/Framework.Skinning.appskin"), never from the program's resources.
#include "ZIZizuzorir/ControlBase/AppSkin.h"

namespace VX
{
extern const WCHAR kSkinEditorSkinName[];

// The skin of the application's control factory named "Framework.Skinning" (in any letter case)
// without suffixes; a null handle when the description has none or there is no factory.
RCPtr<LAppSkin> GetSkinEditorSkin();
}
